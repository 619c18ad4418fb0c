/*
 * Exercises the format dispatch layer end to end: extension lookup, content sniffing for unknown
 * extensions, the multi-file import command, dropped files, opening a tour file, and the export
 * commands. Each case runs against a fixture that gathers a temp directory, a recording user
 * interface, an empty TourDocument and default settings into one FormatContext. Dialog answers are
 * queued into ui.openFiles or ui.saveFiles before a command runs, and the recorder logs every
 * status text, message and dialog request for checking afterwards. An empty queue acts as a
 * cancelled dialog.
 */
#include "formats/import_dispatch.h"

#include <gtest/gtest.h>

#include "formats/gpx.h"
#include "recording_ui.h"
#include "storage/data_file.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

// A title in metadata, an API key in extensions, one waypoint and a one-point track. The same
// bytes are read as a plain GPX and, under a .tour name, as a tour file, so the title, key and
// track counts show which path ran.
const std::string kGpx =
    "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns:gtr=\"urn:x\"><metadata><name>G</name></metadata>"
    "<extensions><gtr:APIKey>KEY</gtr:APIKey></extensions>"
    "<wpt lat=\"1\" lon=\"1\"><name>W</name></wpt><trk><trkpt lat=\"1\" lon=\"1\"/></trk></gpx>";
// One RMC sentence, passed through WithNmeaChecksums so its checksum field matches the sentence
// and the NMEA reader takes it.
const std::string kLog =
    test::WithNmeaChecksums("$GPRMC,120000,A,3539.1234,N,13945.6789,E,0.0,0.0,010515,,*00\n");

class DispatchTest : public ::testing::Test {
  protected:
    // Writes the exact bytes into the temp directory and returns the full path, so each case
    // controls both the name (case, extension) and the content a reader sees.
    std::string File(const std::string& name, const std::string& text) {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, text);
        return path;
    }
    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
    AppSettings settings;
    // Declared after doc, settings and ui because members are built in declaration order, so
    // everything the context is made from exists before it.
    FormatContext context{doc, settings, ui, true};
};

// The lookup lowers the extension first: ".GPX" finds the entry stored as ".gpx". Photos have no
// entry, .tbk has an open handler, and .tour has no import handler.
TEST_F(DispatchTest, TableTakesLowerCasedExtensions) {
    ASSERT_NE(FindFileFormat(".GPX"), nullptr);
    EXPECT_STREQ(FindFileFormat(".GPX")->extension, ".gpx");
    // All five NMEA-style extensions lead to the same kind of change, tracks only.
    for (const char* e : {".log", ".rmc", ".gps", ".nme", ".nmea"})
        EXPECT_EQ(FindFileFormat(e)->changes, kChangesTracks) << e;
    EXPECT_EQ(FindFileFormat(".jpg"), nullptr);
    EXPECT_NE(FindFileFormat(".tbk")->open, nullptr);
    EXPECT_EQ(FindFileFormat(".tour")->import, nullptr);  // not taken by the import command
}

// Four files are chosen: a good GPX, a malformed one, an NMEA log and a path that was never
// written. Only the malformed GPX raises an error dialog. The loop still reads the log after it.
TEST_F(DispatchTest, ImportReadsEveryChosenFileAndGoesOnAfterAnError) {
    std::string a = File("TRACK.GPX", kGpx);
    std::string bad = File("bad.gpx", "<gpx><trk>");
    std::string log = File("c.LOG", kLog);
    std::string other = dir.File("notes.txt");
    ui.openFiles.push_back({a, bad, log, other});
    // Returns 1 here, matching the one file that raised an error. The cancelled call below returns
    // 0.
    EXPECT_EQ(ImportFiles(context, true), 1);
    ASSERT_EQ(ui.openRequests.size(), 1u);
    EXPECT_TRUE(ui.openRequests[0].multiSelect);
    EXPECT_EQ(ui.openRequests[0].filter, kImportFilter);
    // One track from TRACK.GPX and one from the log. The malformed file adds nothing, and the
    // log's track takes the log's file name.
    EXPECT_EQ(doc.Tracks.Count(), 2u);
    EXPECT_EQ(doc.Tracks[1].Name, "c.LOG");
    EXPECT_EQ(doc.DocumentProperty.Title, "G");
    EXPECT_EQ(ui.TextsTitled("エラー").size(), 1u);
    EXPECT_EQ(settings.ImportDir, dir.path().string());  // also from the file no reader takes
    // One loading line on panel 1 per chosen file, in the chosen order and including the file no
    // reader takes, then a single completion line.
    std::vector<std::pair<int, std::string>> status = {{1, "TRACK.GPX を読み込み中..."},
                                                       {1, "bad.gpx を読み込み中..."},
                                                       {1, "c.LOG を読み込み中..."},
                                                       {1, "notes.txt を読み込み中..."},
                                                       {1, "読み込み完了"}};
    EXPECT_EQ(ui.statusTexts, status);
    // Every busy indicator started during the import was ended again.
    EXPECT_EQ(ui.busyDepth, 0);

    ui.Clear();
    // ui.Clear leaves no queued answer, so the open dialog is cancelled; the completion status is
    // still written.
    EXPECT_EQ(ImportFiles(context, true), 0);  // cancelled
    EXPECT_EQ(ui.LastStatus(1), "読み込み完了");
}

// Logs each callback by name so a case can compare the exact order in which the drop handler calls
// its target.
struct RecordingDrop : DropTarget {
    std::vector<std::string> calls;
    void StoreStyleControls() override { calls.push_back("StoreStyle"); }
    void StoreAttributeControls() override { calls.push_back("StoreAttributes"); }
    void LoadAttributeControls() override { calls.push_back("LoadAttributes"); }
    void TourOpened() override { calls.push_back("TourOpened"); }
    void AddPhoto(const std::string& path) override { calls.push_back("photo " + path); }
};

// Files are handled in drop order. first.gpx is imported, trip.tour then replaces the whole
// document and ends the drop, so after.gpx is never read. The document's file name becomes the
// .tbk beside the tour, and DataDir follows it.
TEST_F(DispatchTest, DropReadsInOrderAndATourFileEndsTheDrop) {
    std::string first = File("first.gpx", kGpx);
    std::string tour = File("trip.tour", kGpx);
    std::string after = File("after.gpx", kGpx);
    // A route added beforehand; its absence afterwards shows the tour file replaced the document
    // rather than merging into it.
    doc.Routes.Add(doc.NewRoute());
    RecordingDrop target;
    DropResult r = HandleDroppedFiles(context, {first, tour, after}, target);
    EXPECT_TRUE(r.waypointsChanged && r.routesChanged && r.tracksChanged);
    EXPECT_EQ(doc.Routes.Count(), 0);   // the tour file replaced everything
    EXPECT_EQ(doc.Tracks.Count(), 1u);  // and the file after it was not read
    EXPECT_EQ(doc.FileName, dir.File("trip.tbk"));
    EXPECT_EQ(settings.DataDir, dir.path().string());
    EXPECT_EQ(doc.ExportStyle.APIKey, "KEY");  // a dropped tour file keeps its key
    EXPECT_EQ(ui.LastStatus(1), "読み込み完了");
    // Attribute controls are stored and reloaded around the first import. The style is stored
    // before the tour opens, and attributes are loaded again after it.
    std::vector<std::string> calls = {"StoreAttributes", "LoadAttributes", "StoreStyle", "TourOpened",
                                      "LoadAttributes"};
    EXPECT_EQ(target.calls, calls);
}

// A photo, a broken TCX and a log in one drop. The photo goes to AddPhoto and sets ImageDir. The
// broken file counts as one failure without ending the drop, and the log still adds its track.
TEST_F(DispatchTest, DroppedPhotosAndLogs) {
    std::string log = File("a.nmea", kLog);
    std::string photo = File("IMG_1.JPG", "not really");
    std::string broken = File("b.tcx", "<TrainingCenterDatabase>");
    RecordingDrop target;
    DropResult r = HandleDroppedFiles(context, {photo, broken, log}, target);
    EXPECT_TRUE(r.photosAdded);
    EXPECT_TRUE(r.tracksChanged);
    EXPECT_FALSE(r.routesChanged);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(settings.ImageDir, dir.path().string());
    EXPECT_EQ(target.calls.front(), "photo " + photo);
    EXPECT_EQ(r.photos, std::vector<std::string>{photo});
    EXPECT_FALSE(r.waypointsChanged);  // not a photo with a position
    EXPECT_EQ(doc.Tracks.Count(), 1u);
}

// Unlike a dropped tour file, the open command clears the API key. A missing file returns false
// with a not-found message, and the next call with an empty queue returns false as cancelled.
TEST_F(DispatchTest, OpenTourFileClearsTheKey) {
    std::string tour = File("trip.tour", kGpx);
    ui.openFiles.push_back({tour});
    EXPECT_TRUE(OpenTourFile(doc, settings, ui, true, true));
    EXPECT_EQ(doc.ExportStyle.APIKey, "");
    EXPECT_EQ(doc.FileName, dir.File("trip.tbk"));
    EXPECT_EQ(ui.LastStatus(1), "読み込み完了");
    ui.openFiles.push_back({dir.File("missing.tour")});
    EXPECT_FALSE(OpenTourFile(doc, settings, ui, true, true));
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"ファイルが見つかりません。"});
    EXPECT_FALSE(OpenTourFile(doc, settings, ui, true, true));  // cancelled
}

// With nothing in the document, an info message appears and no save dialog opens. Then only
// waypoint 42 of 100 is ticked and the only track is unticked. Latitude 42 × 0.01 is written as
// 0.4200000, and there is no trk element.
TEST_F(DispatchTest, GpxExportTakesTheTickedItemsOnly) {
    ExportGpxCommand(context, false);
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{kMessageNothingToExport});
    EXPECT_TRUE(ui.saveRequests.empty());
    for (int i = 0; i < 100; ++i) {
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = i * 0.01;
        w->Checked = i == 42;
        doc.Waypoints.Add(std::move(w));
    }
    doc.Tracks.Add(doc.NewTrack()).Checked = false;
    std::string out = dir.File("out.gpx");
    ui.saveFiles.push_back(out);
    ExportGpxCommand(context, false);
    std::string text = test::ReadFileBytes(out);
    // Equal first and last positions mean at most one wpt element; the latitude check below shows
    // there is one.
    EXPECT_EQ(text.find("<wpt"), text.rfind("<wpt"));
    EXPECT_NE(text.find("lat=\"0.4200000\""), std::string::npos);
    EXPECT_EQ(text.find("<trk>"), std::string::npos);
    EXPECT_EQ(settings.ExportDir, dir.path().string());
    EXPECT_EQ(ui.LastStatus(1), "処理は終了しました。");
}

// A kind of -1 means none was chosen. Both the PCX5 and the CSV buttons answer with the
// choose-kind message and open no save dialog.
TEST_F(DispatchTest, ExportButtonsNeedAChosenKind) {
    TWaypoint& w = doc.Waypoints.Add(std::make_unique<TWaypoint>());
    w.Name = "W";
    ExportPcx5ButtonCommand(context, -1, false);
    ExportCsvButtonCommand(context, -1, false);
    EXPECT_EQ(ui.TextsTitled("情報"),
              (std::vector<std::string>{kMessageChooseExportKind, kMessageChooseExportKind}));
    EXPECT_TRUE(ui.saveRequests.empty());

    std::string out = dir.File("w.csv");
    ui.saveFiles.push_back(out);
    ExportCsvButtonCommand(context, kExportWaypoints, false);
    EXPECT_NE(test::ReadFileBytes(out).find("W"), std::string::npos);

    // With its only waypoint unticked, the document has nothing left for the shape export.
    w.Checked = false;
    ui.Clear();
    ExportShapeCommand(context, false);
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{kMessageNothingToExport});
}

// Files whose extension is missing or unknown are typed by their content. A .tbk written by
// TDataFile under a .backup name must sniff as .tbk. Leading marker bytes, a declaration and a
// comment must not hide a prefixed TCX root. Binary bytes and another sentence before the RMC line
// still give .nmea. A photo, an HTML page that merely mentions an RMC tag, and a folder give no
// type.
TEST_F(DispatchTest, UnknownExtensionsAreReadByContent) {
    TDataFile tbk(doc.Preference);
    tbk.SetVersion();
    std::string backup = dir.File("tour.backup");
    ASSERT_TRUE(tbk.Write(backup, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty,
                          doc.ExportStyle, doc.KmlOptions, doc.StaticMapOptions));
    struct Case {
        std::string path;
        const char* sniffed;
    } cases[] = {
        {File("track", kGpx), ".gpx"},
        {File("run.dat",
              "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- exported -->\n<tcx:TrainingCenterDatabase "
              "xmlns:tcx=\"urn:tcx\"/>"),
         ".tcx"},
        {File("receiver.txt", "\x01\x02 binary\r\n$PUBX,00*33\r\n" + kLog), ".nmea"},
        {backup, ".tbk"},
        {File("IMG_1.JPG", "\xFF\xD8\xFF\xE0 not really"), ""},
        {File("notes.txt", "<html><body>$GPRMC</body></html>"), ""},
        {dir.path().string(), ""},  // a folder is not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffFileExtension(c.path), c.sniffed) << c.path;
        // FindFileFormatFor agrees with the sniffer whenever the extension is unknown.
        const FileFormat* format = FindFileFormatFor(c.path);
        EXPECT_EQ(format ? std::string(format->extension) : std::string(), c.sniffed) << c.path;
    }
    // the extension table stays the first choice
    EXPECT_STREQ(FindFileFormatFor(File("x.gpx", kLog))->extension, ".gpx");

    // the import command and a drop read them as their content says
    ui.openFiles.push_back({cases[2].path});
    // The content-typed log imports with no failures, and its track takes the file's name,
    // receiver.txt.
    EXPECT_EQ(ImportFiles(context, false), 0);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].Name, "receiver.txt");
    RecordingDrop target;
    // A dropped extension-less GPX is also read by content and counts as tracks, not as a photo.
    DropResult r = HandleDroppedFiles(context, {cases[0].path}, target);
    EXPECT_TRUE(r.tracksChanged);
    EXPECT_FALSE(r.photosAdded);
    EXPECT_EQ(doc.Tracks.Count(), 2u);
}

}  // namespace
}  // namespace tb
