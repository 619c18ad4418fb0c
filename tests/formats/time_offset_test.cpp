// A file that writes local times with their UTC offset, read next to the
// same instants written in UTC with "Z": every reader lands on the same times.
#include <gtest/gtest.h>

#include "formats/import_dispatch.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

// The same three instants, as a phone in Tokyo, in Newfoundland and as UTC writes them.
const char* kZoned[] = {"2019-07-14T09:30:00+09:00", "2019-07-13T21:00:01.500-03:30", "2019-07-14T00:30:02Z"};
// These are the same instants as kZoned, written in UTC: 09:30+09:00 and 21:00:01.500-03:30 both
// fall at 00:30 UTC plus their seconds, so each pair must read alike.
const char* kUtc[] = {"2019-07-14T00:30:00Z", "2019-07-14T00:30:01.500Z", "2019-07-14T00:30:02Z"};

// Builds a GPX file with one waypoint at times[0] and three track points. TrackTimes puts the
// waypoint's time after the track times, so GPX yields four values.
std::string Gpx(const char* const* times) {
    std::string s = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><wpt lat=\"35\" lon=\"139\"><time>";
    s += times[0];
    s += "</time><name>W</name></wpt><trk><trkseg>";
    for (int i = 0; i < 3; ++i)
        s += std::string("<trkpt lat=\"35.00") + std::to_string(i) + "\" lon=\"139\"><time>" + times[i] +
             "</time></trkpt>";
    return s + "</trkseg></trk></gpx>";
}

// Three trackpoints in one lap, with no waypoint.
std::string Tcx(const char* const* times) {
    std::string s = "<?xml version=\"1.0\"?><TrainingCenterDatabase><Activities><Activity><Lap><Track>";
    for (int i = 0; i < 3; ++i)
        s += std::string("<Trackpoint><Time>") + times[i] +
             "</Time><Position><LatitudeDegrees>35</LatitudeDegrees><LongitudeDegrees>139."
             "001</LongitudeDegrees></Position><AltitudeMeters>5</AltitudeMeters></Trackpoint>";
    return s + "</Track></Lap></Activity></Activities></TrainingCenterDatabase>";
}

// The three times go into a coordTimes property, one per LineString coordinate, in order.
std::string GeoJson(const char* const* times) {
    std::string s =
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":"
        "[[139,35],[139,35.001],[139,35.002]]},\"properties\":{\"coordTimes\":[";
    for (int i = 0; i < 3; ++i)
        s += std::string(i ? "," : "") + "\"" + times[i] + "\"";
    return s + "]}}";
}

// Writes text to a temporary file called name and imports it into a fresh document whose document
// and preference zones are both +9. It then returns all track point times followed by all waypoint
// times, in milliseconds.
std::vector<std::int64_t> TrackTimes(const std::string& name, const std::string& text) {
    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    doc.Preference.TimeZone = 9;
    AppSettings settings;
    FormatContext context{doc, settings, ui, false};
    const std::string path = dir.File(name);
    test::WriteFileBytes(path, text);
    EXPECT_TRUE(ImportFile(context, path)) << name;
    std::vector<std::int64_t> times;
    for (size_t t = 0; t < doc.Tracks.Count(); ++t)
        for (size_t i = 0; i < doc.Tracks[t].Count(); ++i)
            times.push_back(DateTimeToMilliseconds(doc.Tracks[t][i].Time));
    for (int i = 0; i < doc.Waypoints.Count(); ++i)
        times.push_back(DateTimeToMilliseconds(doc.Waypoints[i].Time));
    return times;
}

TEST(TimeOffsets, ZonedTimesLandOnTheSameInstantsAsUtcInEveryReader) {
    struct {
        const char* name;
        std::string (*make)(const char* const*);
    } formats[] = {{"a.gpx", Gpx}, {"a.tcx", Tcx}, {"a.geojson", GeoJson}};
    // A first instant of 00:30 UTC, read into a tour of zone +9, is 09:30 local.
    const std::int64_t first = DateTimeToMilliseconds(EncodeDateTime(2019, 7, 14, 9, 30, 0, 0));
    for (const auto& f : formats) {
        std::vector<std::int64_t> zoned = TrackTimes(f.name, f.make(kZoned));
        ASSERT_GE(zoned.size(), 3u) << f.name;
        // The whole lists must match, so the zoned and UTC forms agree on every track point and,
        // for GPX, on the waypoint.
        EXPECT_EQ(zoned, TrackTimes(f.name, f.make(kUtc))) << f.name;
        EXPECT_EQ(zoned[0], first) << f.name;  // 09:30 in a tour of zone +9, not 18:30
        // From 00:30:00 to 00:30:01.500 UTC is 1500 ms, which holds only if the offset is applied
        // and the fraction kept.
        EXPECT_EQ(zoned[1] - zoned[0], 1500) << f.name;
    }
}

}  // namespace
}  // namespace tb
