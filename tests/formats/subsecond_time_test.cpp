// Times with fractions of a second through the GPX writer and reader and the
// tour document; whole-second times are written as before.
#include <gtest/gtest.h>

#include "formats/gpx.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/data_file.h"
#include "test_support.h"

namespace tb {
namespace {

TEST(SubsecondTimes, SurviveGpxAndTheTourDocument) {
    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
    // A zone of 5.75 hours is +05:45, so the 15:45 start below is 10:00 UTC, which is what the
    // first expected time shows.
    doc.DocumentProperty.TimeZone = 5.75;
    const TDateTime start = EncodeDateTime(2024, 5, 1, 15, 45, 0, 0);
    // A fraction of 0 checks that a whole second keeps its old form with no fraction, while 999
    // and 1 sit beside a second boundary where a rounding slip would change the second itself.
    const int ms[] = {0, 250, 999, 1};
    auto track = doc.NewTrack();
    // Point i lies i seconds plus ms[i] after the start, added as a fraction of a day.
    for (int i = 0; i < 4; ++i)
        track->Add(
            TTrackPoint(35.0 + i * 1e-4, 139.0, 10.0, IncDays(start, (i + ms[i] / 1000.0) / kSecondsPerDay)));
    doc.Tracks.Add(std::move(track));
    TrackSelection tracks{&doc.Tracks[0]};
    TWaypointList none(false);
    RouteSelection routes;

    std::string gpx = dir.File("a.gpx");
    ASSERT_TRUE(WriteGpxFile(doc, gpx, &none, ui, false, false, GpxWriteMode::gmExport, &tracks, &routes));
    const std::string text = test::ReadFileBytes(gpx);
    for (const char* written :
         {"<time>2024-05-01T10:00:00Z</time>", "<time>2024-05-01T10:00:01.250Z</time>",
          "<time>2024-05-01T10:00:02.999Z</time>", "<time>2024-05-01T10:00:03.001Z</time>"})
        EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;

    TourDocument fromGpx;
    // Read back in the same zone as the source document, so the comparisons below expect the same
    // local times.
    fromGpx.DocumentProperty.TimeZone = 5.75;
    ReadGpxFile(fromGpx, gpx, {});
    std::string tbk = dir.File("a.tbk");
    TDataFile writer(doc.Preference);
    writer.SetVersion();
    ASSERT_TRUE(writer.Write(tbk, fromGpx.Waypoints, fromGpx.Routes, fromGpx.Tracks, fromGpx.DocumentProperty,
                             fromGpx.ExportStyle, fromGpx.KmlOptions, fromGpx.StaticMapOptions));
    TourDocument fromTbk;
    TDataFile reader(fromTbk.Preference);
    ASSERT_TRUE(reader.Read(tbk, fromTbk.Waypoints, fromTbk.Routes, fromTbk.Tracks, fromTbk.DocumentProperty,
                            fromTbk.ExportStyle, fromTbk.KmlOptions, fromTbk.StaticMapOptions, false, ui));
    // Both the GPX read and the tbk round trip made from it are compared in whole milliseconds
    // against the original points.
    for (const TourDocument* d : {&fromGpx, &fromTbk}) {
        ASSERT_EQ(d->Tracks.Count(), 1u);
        ASSERT_EQ(d->Tracks[0].Count(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(DateTimeToMilliseconds(d->Tracks[0][i].Time),
                      DateTimeToMilliseconds(doc.Tracks[0][i].Time))
                << i;
    }
}

TEST(SubsecondTimes, NowIsTheInstantInTheTourZone) {
    const std::int64_t utc = DateTimeToMilliseconds(UtcNow());
    struct Case {
        double zone;
        std::int64_t shiftMs;
    } cases[] = {
        {9.0, 9 * 3600000LL}, {5.75, 5 * 3600000LL + 45 * 60000LL}, {-3.5, -3 * 3600000LL - 30 * 60000LL}};
    for (const Case& c : cases) {
        const std::int64_t now = DateTimeToMilliseconds(NowInZone(c.zone));
        EXPECT_EQ(now % 1000, 0);  // whole seconds, so files without fractions stay so
        // The 5-second margin covers the dropped fraction and the time between taking utc and each
        // NowInZone call.
        EXPECT_NEAR(static_cast<double>(now - utc - c.shiftMs), 0.0, 5000.0) << c.zone;
    }
}

}  // namespace
}  // namespace tb
