// Tour documents holding numbers no writer could write back, and paths that
// are no tour document at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/data_file.h"
#include "storage/document_commands.h"
#include "storage/settings.h"
#include "test_support.h"

using namespace tb;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each bad case becomes both a waypoint and a track point, placed between a sound first item and a
// sound last item. The reader must drop only the bad ones and show no message. The kept heights
// show that the accepted range reaches from -420 m to 8848 m, while 200000 m and 1e56 are dropped.
TEST(DamagedDocumentTest, ImplausibleItemsAreDroppedAndTheRestReads) {
    struct Case {
        double lat, lon, height, speed;
    } bad[] = {
        {kNan, 139.0, 0, -1},  {35.0, kInf, 0, -1},     {35.0, 139.0, -kInf, -1},  {91.0, 139.0, 0, -1},
        {35.0, -180.5, 0, -1}, {35.0, 139.0, 1e56, -1}, {35.0, 139.0, 200000, -1}, {35.0, 139.0, 0, 1e30},
    };
    test::TempDir dir;
    TourDocument doc;
    TTrack& track = doc.Tracks.Add(doc.NewTrack());
    const TDateTime t0 = EncodeDateTime(2020, 8, 1, 12, 0, 0, 0);
    auto good = std::make_unique<TWaypoint>();
    good->Latitude = 35.5;
    good->Longitude = 139.5;
    good->Height = 8848;
    good->Name = "good";
    doc.Waypoints.Add(std::move(good));
    track.Add(TTrackPoint(35.5, 139.5, -420, t0));
    int i = 0;
    for (const Case& c : bad) {
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = c.lat;
        w->Longitude = c.lon;
        w->Height = c.height;
        w->Name = "bad";
        doc.Waypoints.Add(std::move(w));
        // ++i puts the bad points one second apart after t0, and the final sound point comes one
        // day later, so the times stay in order.
        TTrackPoint p(c.lat, c.lon, c.height, IncDays(t0, ++i / 86400.0));
        p.Speed = static_cast<float>(c.speed);
        track.Add(p);
    }
    track.Add(TTrackPoint(35.6, 139.6, 0, IncDays(t0, 1.0)));
    TDataFile file(doc.Preference);
    const std::string path = dir.File("bad.tbk");
    ASSERT_TRUE(file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                           doc.KmlOptions, doc.StaticMapOptions));

    TourDocument read;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(file.Read(path, read.Waypoints, read.Routes, read.Tracks, read.DocumentProperty,
                          read.ExportStyle, read.KmlOptions, read.StaticMapOptions, false, ui));
    EXPECT_TRUE(ui.Texts().empty());
    ASSERT_EQ(read.Waypoints.Count(), 2);  // waypoints keep no speed: the last case is a sound one
    EXPECT_EQ(read.Waypoints[0].Name, "good");
    EXPECT_EQ(read.Waypoints[1].Latitude, 35.0);
    ASSERT_EQ(read.Tracks.Count(), 1u);
    ASSERT_EQ(read.Tracks[0].Count(), 2u);
    EXPECT_EQ(read.Tracks[0][0].Height, -420);
    EXPECT_EQ(read.Tracks[0][1].Latitude, 35.6);
}

// A missing file, a pipe and a directory all fail as unopenable, and a regular file with other
// content fails the format check. In every case the open document keeps its single waypoint.
TEST(DamagedDocumentTest, PathsThatAreNoTourCannotBeOpened) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.tbk");
    // A plain blocking open of this pipe for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.tbk"));
    test::WriteFileBytes(dir.File("foreign.tbk"), "NOT A TOUR");
    struct Case {
        std::string path, message;
    } cases[] = {
        {dir.File("missing.tbk"), "ファイルが開けません。"},
        {fifo, "ファイルが開けません。"},  // must not wait for a writer
        {dir.File("folder.tbk"), "ファイルが開けません。"},
        {dir.File("foreign.tbk"), "ファイルの形式が異なります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TourDocument doc;
        doc.Waypoints.Add(std::make_unique<TWaypoint>()).Name = "kept";
        AppSettings settings;
        test::RecordingUserInterface ui;
        EXPECT_FALSE(OpenTourDocumentFile(doc, settings, ui, c.path));
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message});
        // The failed open leaves the document as it was, still holding its one waypoint.
        EXPECT_EQ(doc.Waypoints.Count(), 1);
    }
}

}  // namespace
