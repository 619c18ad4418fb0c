/*
 * Checks the helpers behind the main window and desktop integration by calling them directly with
 * hand-made values and comparing exact strings, numbers or files. The list-row helpers turn
 * waypoints, tracks and a document into cell texts, column tables, tab captions, icon indices and
 * the window caption. The control helpers copy an export style or a document property into control
 * values and back, and rebuild a drive list after drives come or go. The file-association helpers
 * write and remove registration files under folders inside a temporary directory, in the order
 * off, on, off, so each step sees what the step before it left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/datetime.h"
#include "recording_ui.h"
#include "shell/file_association.h"
#include "shell/list_rows.h"
#include "shell/window_controls.h"
#include "test_support.h"

namespace tb {
namespace {

// Each column is formatted on its own. Latitude and longitude get six decimals, the height is
// rounded to whole metres, and the date and the time go in two separate cells. Any column past the
// last one gives empty text.
TEST(ListRows, WaypointCellsUseFixedForms) {
    TWaypoint w;
    w.Name = "山頂";
    w.Latitude = 36.7512344;
    w.Longitude = -139.5;
    w.Height = 2485.5;  // printf rounds half to even
    w.Time = EncodeDateTime(2015, 2, 21, 9, 5, 7, 0);
    const std::vector<std::string> expected{"山頂",  "36.751234",  "-139.500000",
                                            "2486m", "2015/02/21", "09:05:07"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(WaypointCell(w, c), expected[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(WaypointCell(w, 6), "");
}

// An empty track shows a point count of 0. Its start and end both show the date-time value 0,
// which prints as 1899/12/30 00:00:00.
TEST(ListRows, TrackCellsShowStatisticsAndZeroTimeForEmptyTrack) {
    TTrack empty;
    empty.Name = "空";
    EXPECT_EQ(TrackCell(empty, 1), "0");
    EXPECT_EQ(TrackCell(empty, 2), "1899/12/30 00:00:00");
    EXPECT_EQ(TrackCell(empty, 3), "1899/12/30 00:00:00");

    TTrack t;
    t.Add(TTrackPoint(36.0, 139.0, 100, EncodeDateTime(2015, 5, 1, 8, 0, 0, 0)));
    t.Add(TTrackPoint(36.01, 139.0, 150, EncodeDateTime(2015, 5, 1, 8, 30, 0, 0)));
    t.TrackStatistics.MovingSurfaceDistance = 12345.6;
    t.TrackStatistics.MovingAverageSpeed = 3.25;
    t.TrackStatistics.MaxSpeed = 7.96;
    t.TrackStatistics.TotalClimb = 812;
    // Slot 0 is only a placeholder, because the loop starts at column 1. The distance of 12345.6 m
    // reads as 12.346 km. Speeds are printed with one decimal: 3.25 gives 3.2 under half-to-even
    // rounding, and 7.96 gives 8.0.
    const std::vector<std::string> expected{
        "", "2", "2015/05/01 08:00:00", "2015/05/01 08:30:00", "12.346km", "3.2km/h", "8.0km/h", "812m"};
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ(TrackCell(t, c), expected[static_cast<std::size_t>(c)]) << c;
    // Heights from the terrain: the recorded climb beside it.
    t.RecordedClimb = 1024;
    t.RecordedDescent = 990;
    EXPECT_EQ(TrackCell(t, 7), "812m (記録 1024m)");
    // With RecordedClimb back at 0 the note stays and reads 0m, while RecordedDescent is still
    // 990.
    t.RecordedClimb = 0;
    EXPECT_EQ(TrackCell(t, 7), "812m (記録 0m)");
}

// Pins each column table by its size, caption, width and alignment, then the short texts built
// from counts.
TEST(ListRows, ColumnsCountsAndCaption) {
    ASSERT_EQ(WaypointColumns().size(), 6u);
    EXPECT_STREQ(WaypointColumns()[3].caption, "高度");
    EXPECT_EQ(WaypointColumns()[3].width, 60);
    EXPECT_TRUE(WaypointColumns()[3].alignRight);
    EXPECT_FALSE(WaypointColumns()[4].alignRight);
    ASSERT_EQ(TrackColumns().size(), 8u);
    EXPECT_STREQ(TrackColumns()[7].caption, "総上昇量");
    EXPECT_EQ(RouteColumns()[1].width, 65);
    EXPECT_EQ(PhotoColumns()[0].width, 600);

    TourDocument doc;
    doc.Waypoints.Add(std::make_unique<TWaypoint>());
    doc.Tracks.Add();
    doc.Tracks.Add();
    // Counts come in the order waypoints, routes, tracks, separated by full-width spaces, and a
    // zero count is still written.
    EXPECT_EQ(DocumentCountsText(doc), "1地点　0ルート　2軌跡");
    EXPECT_EQ(WaypointTabCaption(12), "地点(12)");
    // The four cases agree with 2 × (first argument − 1), plus 1 when the second argument is
    // nonzero: (3, 5) gives 2 × 2 + 1 = 5, and (4, 0) gives 6.
    EXPECT_EQ(CountTabIcon(2, 0), 2);
    EXPECT_EQ(CountTabIcon(2, 1), 3);
    EXPECT_EQ(CountTabIcon(3, 5), 5);
    EXPECT_EQ(CountTabIcon(4, 0), 6);
    // With no file name the caption names a new tour. Otherwise it shows the file name with its
    // extension but without its folder.
    EXPECT_EQ(WindowCaption(""), "トレイルブック - 新規ツアー");
    EXPECT_EQ(WindowCaption("/home/a/日光 ツアー.tbk"), "トレイルブック - 日光 ツアー.tbk");
}

// Fields that have no control must not survive a load and store. They come back at fixed values:
// zoom 12, quality 85, an empty key and image path, and the report off. Fields that have a control
// keep the loaded value, or take the edited one as ShowDate does.
TEST(WindowControls, StoringTheStyleResetsFieldsWithoutControls) {
    TExportStyle opened;
    opened.ZoomLevel = 5;
    opened.JPEGQuality = 40;
    opened.APIKey = "key";
    opened.ShowReport = true;
    opened.ImagePath = "/x";
    opened.Subject = "表題";
    opened.MapWidth = 800;
    opened.ShowTimeLine = true;
    StyleControls shown = LoadStyleControls(opened);
    shown.ShowDate = false;
    TExportStyle stored = opened;
    StoreStyleControls(shown, stored);
    EXPECT_EQ(stored.ZoomLevel, 12);
    EXPECT_EQ(stored.JPEGQuality, 85);
    EXPECT_EQ(stored.APIKey, "");
    EXPECT_FALSE(stored.ShowReport);
    EXPECT_EQ(stored.ImagePath, "");
    EXPECT_EQ(stored.Subject, "表題");
    EXPECT_EQ(stored.MapWidth, 800);
    EXPECT_TRUE(stored.ShowTimeLine);
    EXPECT_FALSE(stored.ShowDate);
    // Loading the stored style gives exactly the edited controls, so a second round of load and
    // store changes nothing more.
    EXPECT_EQ(LoadStyleControls(stored), shown);
}

// The zone is split into an hour item and a quarter-hour item. For a negative zone the hour rounds
// down and the quarter counts forward, so -3.5 becomes -4 plus 30 minutes.
TEST(WindowControls, AttributesRoundTripTheTimeZoneInQuarterHours) {
    struct Case {
        double zone;
        std::string hour, minute;
    } cases[] = {
        {5.5, "+5", "30"}, {5.75, "+5", "45"}, {-3.5, "-4", "30"}, {9, "+9", "00"}, {-13, "-13", "00"}};
    for (const auto& c : cases) {
        TDocumentProperty p;
        p.TimeZone = c.zone;
        p.Time = 42.0;
        p.Author = "著者";
        const AttributeControls shown = LoadAttributeControls(p);
        EXPECT_EQ(TimeZoneHourItem(shown.TimeZone.Hour), c.hour) << c.zone;
        EXPECT_EQ(TimeZoneMinuteItem(shown.TimeZone.Quarter), c.minute) << c.zone;
        TDocumentProperty back;
        StoreAttributeControls(shown, back);
        EXPECT_DOUBLE_EQ(back.TimeZone, c.zone);
        EXPECT_EQ(back.Author, "著者");
        // Time is not carried through the controls: the stored property ends at 0, not the 42 that
        // was loaded, while Author survives.
        EXPECT_EQ(back.Time, 0.0);
    }
}

// The first argument is the current item count, which is the fixed first item plus one per drive.
// So 2 items with one listed drive means nothing changed, and no update is returned.
TEST(WindowControls, DriveBoxRescan) {
    // Unchanged count: nothing to do.
    EXPECT_FALSE(RescanDriveBox(2, 1, {"USB (/media/u)"}, 2).has_value());
    // A GARMIN drive plugged in with a Garmin mass-storage device selected.
    auto u = RescanDriveBox(2, 0, {"USB (/media/u)", "GARMIN (/media/g)"}, 2);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->items.size(), 3u);
    EXPECT_EQ(u->items[0], kDriveBoxFirstItem);
    // With device type 2, the newly listed second drive at item index 2 becomes the selection.
    EXPECT_EQ(u->selected, 2);
    // The same drive with a Magellan device selected: the previous index stays.
    u = RescanDriveBox(2, 1, {"USB (/media/u)", "GARMIN (/media/g)"}, 3);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->selected, 1);
    // A drive removed: the previous index if it still exists, else 0.
    u = RescanDriveBox(3, 1, {"magellan (/media/m)"}, 3);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->selected, 1);
    // Index 2 does not exist among the two remaining items, so the selection falls back to 0.
    u = RescanDriveBox(3, 2, {"A (/media/a)"}, 2);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->selected, 0);

    // Index 0 is the fixed first item and names no drive. For any other item the path is the text
    // inside the parentheses, and a label without parentheses gives empty text.
    EXPECT_EQ(SelectedDriveText(0, kDriveBoxFirstItem), "");
    EXPECT_EQ(SelectedDriveText(1, "GARMIN (/media/g)"), "/media/g");
    EXPECT_EQ(SelectedDriveText(1, "no parentheses"), "");
    // Device type 1 uses the serial port only, type 3 uses a drive, and type 0 uses no drive.
    EXPECT_TRUE(DeviceControlsFor(1).serialPort);
    EXPECT_FALSE(DeviceControlsFor(1).drive);
    EXPECT_FALSE(DeviceControlsFor(2).serialPort);
    EXPECT_TRUE(DeviceControlsFor(3).drive);
    EXPECT_FALSE(DeviceControlsFor(0).drive);
}

// A mimeapps file with an unrelated default is written first. This lets the test see that turning
// on inserts one line and turning off removes only that line.
TEST(FileAssociation, OnWritesTheTypeAndOffRemovesExactlyThat) {
    test::TempDir dir;
    FileAssociationPaths paths;
    paths.dataHome = dir.File("data");
    paths.configHome = dir.File("config");
    paths.programPath = "/opt/trail book/trailbook";
    paths.iconSource = (test::SourceDir() / "data" / "trailbook_document.svg").string();
    test::WriteFileBytes(dir.File("data-keep"), "");
    std::filesystem::create_directories(paths.configHome);
    test::WriteFileBytes(paths.MimeAppsFile(), "[Default Applications]\ntext/plain=editor.desktop\n");
    test::RecordingUserInterface ui;

    // Never registered: turning it off says nothing and touches nothing.
    SetFileAssociation(false, paths, ui, {false});
    EXPECT_TRUE(ui.messages.empty());

    // Turning on writes four things: the MIME package with a glob and two magic checks, the
    // desktop entry, a copy of the icon, and the default-application line.
    SetFileAssociation(true, paths, ui, {false});
    ASSERT_EQ(ui.Texts(), std::vector<std::string>{".tbkファイルにトレイルブックを関連付けしました。"});
    const std::string xml = test::ReadFileBytes(paths.MimePackageFile());
    EXPECT_NE(xml.find("<glob pattern=\"*.tbk\"/>"), std::string::npos);
    EXPECT_NE(xml.find("offset=\"0\" value=\"VRSN\""), std::string::npos);
    // Offset 12 is where the name starts in the VRSN chunk, after 4 tag bytes, 4 length bytes and
    // 4 version bytes.
    EXPECT_NE(xml.find("offset=\"12\" value=\"TRAILBOOK\""), std::string::npos);
    EXPECT_NE(test::ReadFileBytes(paths.DesktopFile()).find("Exec=\"/opt/trail book/trailbook\" %f\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(paths.IconFile()));
    // The new association line goes at the top of the section, before the existing text/plain
    // entry.
    EXPECT_EQ(
        test::ReadFileBytes(paths.MimeAppsFile()),
        "[Default Applications]\napplication/x-trailbook=trailbook.desktop\ntext/plain=editor.desktop\n");

    ui.Clear();
    SetFileAssociation(false, paths, ui, {false});
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{".tbkファイルへの関連付けを解除しました。"});
    EXPECT_FALSE(std::filesystem::exists(paths.MimePackageFile()));
    EXPECT_FALSE(std::filesystem::exists(paths.DesktopFile()));
    EXPECT_FALSE(std::filesystem::exists(paths.IconFile()));
    EXPECT_EQ(test::ReadFileBytes(paths.MimeAppsFile()),
              "[Default Applications]\ntext/plain=editor.desktop\n");
}

// Inside the quoted Exec value, a dollar sign and a double quote each get a backslash and % is
// doubled. This follows the desktop entry rules for quoted arguments and field codes.
TEST(FileAssociation, DesktopEntryQuotesTheProgramPath) {
    EXPECT_NE(TourDesktopEntry("/a/$b\"c%d").find("Exec=\"/a/\\$b\\\"c%%d\" %f"), std::string::npos);
}

}  // namespace
}  // namespace tb
