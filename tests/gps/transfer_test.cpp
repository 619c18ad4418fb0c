#include "gps/transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "recording_ui.h"
#include "stand_in_converter.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

const char* const kSampleGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"36.76\" lon=\"139.49\"><ele>2486</ele><name>SUMMIT</name></wpt>\n"
    "<rte><name>R1</name><rtept lat=\"36.74\" lon=\"139.50\"><name>RP1</name></rtept>"
    "<rtept lat=\"36.75\" lon=\"139.49\"><name>RP2</name></rtept></rte>\n"
    "<trk><name>T1</name><trkseg>"
    "<trkpt lat=\"36.7400\" lon=\"139.5000\"><ele>1300</ele><time>2015-02-21T00:30:00Z</time></trkpt>"
    "<trkpt lat=\"36.7600\" lon=\"139.4900\"><ele>2486</ele><time>2015-02-21T03:30:00Z</time></trkpt>"
    "</trkseg></trk>\n"
    "</gpx>\n";

// Stands in for the document's GPX reader and writer: records what was read
// with which masks, tells unreadable and malformed files apart, and writes the
// sample's parts for the kinds asked.
class RecordingFiles : public GpxTransferFiles {
  public:
    struct ReadCall {
        std::string name;
        int keep;
        int kinds;
        std::string content;
    };
    struct WriteCall {
        std::string path;
        DeviceGpxMode mode;
        int kinds;
        bool reduce;
    };
    std::vector<ReadCall> reads;
    std::vector<WriteCall> writes;
    int uploadKinds = 0;
    int filledKinds = 0;
    bool writeFails = false;

    GpxReadResult Read(const std::string& path, int keep, int kinds) override {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        if (in) text << in.rdbuf();
        reads.push_back({fs::path(path).filename().string(), keep, kinds, text.str()});
        if (!in) return {GpxReadStatus::InputOutputError, "ファイルが見つかりません。"};
        if (text.str().find("</gpx>") == std::string::npos) return {GpxReadStatus::SyntaxError, "no end tag"};
        return {};
    }
    int UploadKinds() const override { return uploadKinds; }
    int FilledUploadKinds() const override { return filledKinds; }
    bool Write(const std::string& path, DeviceGpxMode mode, int kinds, bool reduce) override {
        writes.push_back({path, mode, kinds, reduce});
        if (writeFails) return false;
        const std::string sample = kSampleGpx;
        auto part = [&](const char* open, const char* close) {
            const auto a = sample.find(open);
            const auto b = sample.find(close, a);
            return sample.substr(a, b + std::string(close).size() - a);
        };
        std::string gpx = sample.substr(0, sample.find("<wpt"));
        const int wanted = kinds & filledKinds;
        if (wanted & kDataWaypoints) gpx += part("<wpt", "</wpt>");
        if (wanted & kDataRoutes) gpx += part("<rte>", "</rte>");
        if (wanted & kDataTracks) gpx += part("<trk>", "</trk>");
        test::WriteFileBytes(path, gpx + "</gpx>\n");
        return true;
    }
    std::vector<std::string> ReadNames() const {
        std::vector<std::string> names;
        for (const auto& r : reads)
            names.push_back(r.name);
        return names;
    }
};

struct TransferTest : ::testing::Test {
    test::TempDir work;
    test::TempDir drive;
    test::RecordingUserInterface ui;
    RecordingFiles files;
    GpsTransfer t{ui, files, work.path().string()};

    void Put(const std::string& relative, const std::string& content = kSampleGpx) {
        fs::create_directories((drive.path() / relative).parent_path());
        test::WriteFileBytes((drive.path() / relative).string(), content);
    }
    std::string Drive() const { return drive.path().string(); }
};

TEST(TransferTexts, ArgumentsNamesAndFolders) {
    EXPECT_EQ(ConverterDownloadArguments(4, "wbt,erase", "/dev/ttyUSB2", "/tmp/__workfile.gpx"),
              "-t -i wbt,erase -f /dev/ttyUSB2 -o gpx -F \"/tmp/__workfile.gpx\"");
    EXPECT_EQ(ConverterDownloadArguments(7, "garmin", "usb:", "/tmp/w.gpx"),
              "-w -r -t -i garmin -f usb: -o gpx -F \"/tmp/w.gpx\"");
    EXPECT_EQ(ConverterUploadArguments(3, "/tmp/__workfile.gpx", "garmin", "usb:"),
              "-w -r -i gpx -f \"/tmp/__workfile.gpx\" -o garmin -F usb:");
    EXPECT_EQ(WorkFilePath("/tmp/"), "/tmp/__workfile.gpx");
    std::tm time{};
    time.tm_year = 115, time.tm_mon = 1, time.tm_mday = 21, time.tm_hour = 9, time.tm_min = 30;
    EXPECT_EQ(UploadFileName(time), "TRAILBOOK20150221093000.gpx");
    EXPECT_EQ(DeviceFolderPath("/media/u/GARMIN", "\\Garmin\\GPX"), "/media/u/GARMIN/Garmin/GPX");
    EXPECT_EQ(DeviceFolderPath("/media/u/GARMIN/", "\\Garmin\\GPX"), "/media/u/GARMIN/Garmin/GPX");
    EXPECT_EQ(DeviceFolderPath("/media/u/MAGELLAN", "\\"), "/media/u/MAGELLAN/");
    EXPECT_EQ(DeviceFolderPath("/", "\\"), "/");
}

// The erase question decides ",erase"; the work file is read for every kind
// whatever was asked of the receiver, then removed.
TEST_F(TransferTest, ConverterDownloadArgumentsAndErase) {
    test::StandInConverter converter("write");
    converter.SetAnswer(kSampleGpx);
    const TGpsModel& wbt = *FindGpsModel(7);
    const std::string workFile = WorkFilePath(work.path().string());
    ui.answers = {Answer::Yes, Answer::No};
    EXPECT_TRUE(ConverterDownload(t, wbt, "/dev/ttyUSB2", 7, kDataTracks));
    EXPECT_TRUE(ConverterDownload(t, wbt, "/dev/ttyUSB2", 7, kDataWaypoints | kDataTracks));
    EXPECT_TRUE(ConverterDownload(t, *FindGpsModel(5), "usb:", 7, kDataAll));  // no question
    EXPECT_EQ(converter.Calls(), (std::vector<std::string>{
                                     "[-t][-i][wbt,erase][-f][/dev/ttyUSB2][-o][gpx][-F][" + workFile + "]",
                                     "[-w][-t][-i][wbt][-f][/dev/ttyUSB2][-o][gpx][-F][" + workFile + "]",
                                     "[-w][-r][-t][-i][garmin][-f][usb:][-o][gpx][-F][" + workFile + "]"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ログをダウンロード後に消去しますか？",
                                                    "ログをダウンロード後に消去しますか？"}));
    EXPECT_FALSE(ui.messages[0].firstDefault);
    ASSERT_EQ(files.reads.size(), 3u);
    for (const auto& r : files.reads) {
        EXPECT_EQ(r.kinds, kDataAll);
        EXPECT_EQ(r.keep, 7);
    }
    EXPECT_FALSE(fs::exists(workFile));
}

TEST_F(TransferTest, ConverterDownloadFailures) {
    test::StandInConverter converter("ok");
    const TGpsModel& garmin = *FindGpsModel(5);
    const std::string workFile = WorkFilePath(work.path().string());

    // No data kind: failure without starting anything.
    EXPECT_FALSE(ConverterDownload(t, garmin, "usb:", 7, 0));
    EXPECT_TRUE(converter.Calls().empty());

    // Nothing written: success with nothing read, even over a stale work file.
    test::WriteFileBytes(workFile, kSampleGpx);
    EXPECT_TRUE(ConverterDownload(t, garmin, "usb:", 7, kDataAll));
    EXPECT_TRUE(files.reads.empty());

    // A malformed work file.
    converter.SetMode("write");
    converter.SetAnswer("<gpx><wpt");
    EXPECT_FALSE(ConverterDownload(t, garmin, "usb:", 7, kDataAll));
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"GPXの構文が正しくありません。"});
    EXPECT_FALSE(fs::exists(workFile));

    // The converter's failure is the runner's box.
    ui.Clear();
    converter.SetMode("fail");
    EXPECT_FALSE(ConverterDownload(t, garmin, "usb:", 7, kDataAll));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"GPSとの通信ができません。"});

    // A run that fails after writing part of the work file leaves nothing behind.
    converter.SetMode("port");
    converter.SetPort("none");
    EXPECT_FALSE(ConverterDownload(t, garmin, "usb:", 7, kDataAll));
    EXPECT_FALSE(fs::exists(workFile));
    EXPECT_EQ(files.reads.size(), 1u);  // only the malformed file above was read
}

// Garmin layout: current/current.gpx and the saved files directly in the
// folder; the chosen kinds apply to each file; unreadable and malformed files
// are reported and skipped.
TEST_F(TransferTest, GarminFolderDownloadWalk) {
    Put("Garmin/GPX/current/current.gpx");
    Put("Garmin/GPX/Day1.gpx");
    Put("Garmin/GPX/DAY2.GPX");
    Put("Garmin/GPX/broken.gpx", "<gpx><trk>");
    Put("Garmin/GPX/notes.txt", "x");
    Put("Garmin/GPX/Archive/old.gpx");
    fs::create_symlink(drive.path() / "gone.gpx", drive.path() / "Garmin/GPX/lost.gpx");

    EXPECT_TRUE(GarminFolderDownload(t, Drive(), "\\Garmin\\GPX", 7, kDataRoutes | kDataTracks));
    auto names = files.ReadNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "current.gpx");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"current.gpx", "DAY2.GPX", "Day1.gpx", "broken.gpx", "lost.gpx"}));
    for (const auto& r : files.reads)
        EXPECT_EQ(r.kinds, kDataRoutes | kDataTracks);
    auto errors = ui.TextsTitled("エラー");
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"broken.gpx においてGPXの構文が正しくありません。",
                                                "lost.gpx: ファイルが見つかりません。"}));

    // A current folder without its file is reported; no kinds, nothing read.
    files.reads.clear();
    ui.Clear();
    fs::remove(drive.path() / "Garmin/GPX/current/current.gpx");
    EXPECT_TRUE(GarminFolderDownload(t, Drive(), "\\Garmin\\GPX", 7, kDataWaypoints));
    EXPECT_EQ(ui.Texts().front(), "current.gpxが存在しません。");
    files.reads.clear();
    EXPECT_TRUE(GarminFolderDownload(t, Drive(), "\\Garmin\\GPX", 7, 0));
    EXPECT_TRUE(files.reads.empty());
}

// Magellan: the drive root is the base; each folder gives its own kind, so
// two files of the same name are read as different kinds.
TEST_F(TransferTest, MagellanFolderDownloadPerKind) {
    Put("Waypoints/day.gpx");
    Put("Tracks/day.gpx");
    Put("Routes/r.gpx");
    EXPECT_TRUE(MagellanFolderDownload(t, Drive(), "\\", 7, kDataWaypoints | kDataTracks));
    ASSERT_EQ(files.reads.size(), 2u);
    EXPECT_EQ(files.reads[0].name, "day.gpx");
    EXPECT_EQ(files.reads[0].kinds, kDataWaypoints);
    EXPECT_EQ(files.reads[1].name, "day.gpx");
    EXPECT_EQ(files.reads[1].kinds, kDataTracks);
    EXPECT_TRUE(ui.messages.empty());
    // Missing folders are no error.
    test::TempDir bare;
    EXPECT_TRUE(MagellanFolderDownload(t, bare.path().string(), "\\", 7, kDataAll));
    EXPECT_TRUE(ui.messages.empty());
}

// Receivers differ in the case of their folder names, and not every mount
// ignores case.
TEST_F(TransferTest, FolderNamesMatchIgnoringCase) {
    Put("GARMIN/Gpx/Current/Current.gpx");
    Put("WAYPOINTS/w.gpx");
    EXPECT_TRUE(GarminFolderDownload(t, Drive(), "\\Garmin\\GPX", 7, kDataAll));
    EXPECT_TRUE(MagellanFolderDownload(t, Drive(), "\\", 7, kDataAll));
    EXPECT_EQ(files.ReadNames(), (std::vector<std::string>{"Current.gpx", "w.gpx"}));
    EXPECT_TRUE(ui.messages.empty());
    // The active log's errors name it "current.gpx" whatever its case on the volume.
    Put("GARMIN/Gpx/Current/Current.gpx", "<gpx><trk>");
    EXPECT_TRUE(GarminFolderDownload(t, Drive(), "\\Garmin\\GPX", 7, kDataAll));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"current.gpx においてGPXの構文が正しくありません。"});
    ui.Clear();
    files.uploadKinds = files.filledKinds = kDataWaypoints;
    EXPECT_TRUE(MagellanFolderUpload(t, Drive(), "\\", false, "X.gpx"));
    EXPECT_TRUE(fs::exists(drive.path() / "WAYPOINTS/X.gpx"));
}

TEST_F(TransferTest, MagellanUploadWritesOneFilePerKindUnderOneName) {
    fs::create_directories(drive.path() / "Waypoints");
    fs::create_directories(drive.path() / "Tracks");
    files.uploadKinds = kDataAll;
    files.filledKinds = kDataWaypoints | kDataTracks;  // routes built but empty
    EXPECT_TRUE(MagellanFolderUpload(t, Drive(), "\\", true, "TRAILBOOK20150221093000.gpx"));
    EXPECT_TRUE(ui.messages.empty());  // no route to send: the missing Routes folder is not mentioned
    ASSERT_EQ(files.writes.size(), 2u);
    EXPECT_EQ(files.writes[0].path, Drive() + "/Waypoints/TRAILBOOK20150221093000.gpx");
    EXPECT_EQ(files.writes[0].kinds, kDataWaypoints);
    EXPECT_EQ(files.writes[1].path, Drive() + "/Tracks/TRAILBOOK20150221093000.gpx");
    EXPECT_EQ(files.writes[1].kinds, kDataTracks);
    for (const auto& w : files.writes) {
        EXPECT_EQ(w.mode, DeviceGpxMode::DeviceKind);
        EXPECT_TRUE(w.reduce);
    }

    // Every kind is tried; each failure is reported and fails the upload.
    files.writes.clear();
    files.filledKinds = kDataAll;
    files.writeFails = true;
    fs::remove_all(drive.path() / "Tracks");
    EXPECT_FALSE(MagellanFolderUpload(t, Drive(), "\\", false, "X.gpx"));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"GPXファイルの作成に失敗しました。",
                                                    "Routesディレクトリが存在しません。",
                                                    "Tracksディレクトリが存在しません。"}));
    EXPECT_EQ(files.writes.size(), 1u);

    files.uploadKinds = 0;  // nothing chosen
    EXPECT_FALSE(MagellanFolderUpload(t, Drive(), "\\", false, "X.gpx"));
}

TEST_F(TransferTest, GarminUpload) {
    files.uploadKinds = files.filledKinds = kDataWaypoints;
    EXPECT_FALSE(GarminFolderUpload(t, Drive(), "\\Garmin\\GPX", false, "T.gpx"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"アップロードディレクトリが存在しません。"});
    fs::create_directories(drive.path() / "Garmin/GPX");
    ui.Clear();
    EXPECT_TRUE(GarminFolderUpload(t, Drive(), "\\Garmin\\GPX", false, "T.gpx"));
    ASSERT_EQ(files.writes.size(), 1u);
    EXPECT_EQ(files.writes[0].path, Drive() + "/Garmin/GPX/T.gpx");
    EXPECT_EQ(files.writes[0].mode, DeviceGpxMode::DeviceFile);
    EXPECT_EQ(files.writes[0].kinds, kDataAll);
    files.writeFails = true;
    EXPECT_FALSE(GarminFolderUpload(t, Drive(), "\\Garmin\\GPX", false, "U.gpx"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"GPXファイルの作成に失敗しました。"});
}

TEST_F(TransferTest, ConverterUploadArgumentsAndWorkFile) {
    test::StandInConverter converter("ok");
    const std::string workFile = WorkFilePath(work.path().string());
    files.uploadKinds = kDataAll;
    files.filledKinds = kDataWaypoints | kDataRoutes;
    EXPECT_TRUE(ConverterUpload(t, *FindGpsModel(5), "usb:", false));
    EXPECT_EQ(converter.Calls(),
              std::vector<std::string>{"[-w][-r][-i][gpx][-f][" + workFile + "][-o][garmin][-F][usb:]"});
    ASSERT_EQ(files.writes.size(), 1u);
    EXPECT_EQ(files.writes[0].mode, DeviceGpxMode::ActiveLog);
    EXPECT_FALSE(fs::exists(workFile));

    // The work file is removed after a failed exchange too.
    converter.SetMode("fail");
    EXPECT_FALSE(ConverterUpload(t, *FindGpsModel(5), "usb:", false));
    EXPECT_FALSE(fs::exists(workFile));

    // A writer that fails leaves no file: nothing is sent, not even a stale file.
    ui.Clear();
    test::WriteFileBytes(workFile, kSampleGpx);
    files.writeFails = true;
    EXPECT_FALSE(ConverterUpload(t, *FindGpsModel(5), "usb:", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ワークファイルの作成に失敗しました。"});
    EXPECT_EQ(converter.Calls().size(), 2u);
}

// The commands: refused entries start nothing; a missing drive and failures
// end with the summary and its checklist.
TEST_F(TransferTest, CommandsRefusalsAndSummaries) {
    test::StandInConverter converter("ok");
    files.uploadKinds = files.filledKinds = kDataAll;
    for (int i = 7; i <= 10; ++i) {
        ui.Clear();
        EXPECT_FALSE(UploadCommand(t, *FindGpsModel(i), "/dev/ttyUSB0", "", false));
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"この機種はアップロードできません。"});
    }
    EXPECT_TRUE(converter.Calls().empty());
    EXPECT_TRUE(files.writes.empty());

    const std::string failedDownload =
        std::string("ダウンロードできませんでした。以下の点をご確認下さい。\n\n") + kConnectionChecklist;
    ui.Clear();
    EXPECT_FALSE(DownloadCommand(t, *FindGpsModel(0), "", "", kDataAll));
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"マスストレージドライブを選択して下さい。", failedDownload}));
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{failedDownload});
    ASSERT_GE(ui.statusTexts.size(), 2u);
    EXPECT_EQ(ui.statusTexts.front(), (std::pair<int, std::string>{1, kTransferStatusText}));
    EXPECT_EQ(ui.LastStatus(1), "");
    EXPECT_EQ(ui.maxBusyDepth, 1);
    EXPECT_EQ(ui.busyDepth, 0);

    ui.Clear();
    EXPECT_FALSE(DownloadCommand(t, *FindGpsModel(5), "usb:", "", 0));  // no data kind
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{failedDownload});

    // Mass storage: nothing to read is fine. The lists are refreshed before
    // the success box, and not after a failure.
    ui.Clear();
    std::vector<size_t> refreshedAfter;
    const auto refresh = [&] { refreshedAfter.push_back(ui.messages.size()); };
    EXPECT_TRUE(DownloadCommand(t, *FindGpsModel(3), "", Drive(), 0, refresh));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ダウンロードは正常に終了しました。"});
    EXPECT_EQ(refreshedAfter, std::vector<size_t>{0});
    EXPECT_FALSE(DownloadCommand(t, *FindGpsModel(3), "", "", kDataAll, refresh));
    EXPECT_EQ(refreshedAfter.size(), 1u);

    ui.Clear();
    files.uploadKinds = 0;
    EXPECT_FALSE(UploadCommand(t, *FindGpsModel(5), "usb:", "", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              std::string("アップロードできませんでした。以下の点をご確認下さい。\n\n") +
                              kConnectionChecklist});

    ui.Clear();
    files.uploadKinds = kDataAll;
    fs::create_directories(drive.path() / "Garmin/GPX");
    EXPECT_TRUE(UploadCommand(t, *FindGpsModel(0), "", Drive(), false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"アップロードは正常に終了しました。"});
    ASSERT_EQ(files.writes.size(), 1u);
    const std::string name = fs::path(files.writes[0].path).filename().string();
    EXPECT_EQ(name.size(), std::string("TRAILBOOK20150221093000.gpx").size());
    EXPECT_EQ(name.rfind("TRAILBOOK", 0), 0u);
}

// The real converter moves the data both ways; a GPX file stands in for the
// receiver.
TEST_F(TransferTest, RealConverterBothWays) {
    test::TempDir noProgramFolder;
    test::ScopedEnv folder("TRAILBOOK_PROGRAM_FOLDER", noProgramFolder.path().string());
    TGpsModel receiver;
    receiver.DisplayName = "GPX file";
    receiver.ConverterFormat = "gpx";
    receiver.CanUpload = true;
    receiver.ConnectionKind = kConnectionSerial;
    const std::string port = drive.File("receiver log.gpx");
    test::WriteFileBytes(port, kSampleGpx);

    EXPECT_TRUE(ConverterDownload(t, receiver, port, 7, kDataWaypoints | kDataTracks));
    ASSERT_EQ(files.reads.size(), 1u);
    const std::string& got = files.reads[0].content;
    EXPECT_NE(got.find("SUMMIT"), std::string::npos);
    EXPECT_NE(got.find("2015-02-21T03:30:00Z"), std::string::npos);
    // The converter may hand back more than was asked for; all of it is taken.
    EXPECT_NE(got.find("RP2"), std::string::npos);
    EXPECT_EQ(files.reads[0].kinds, kDataAll);
    EXPECT_TRUE(ui.messages.empty());

    const std::string target = drive.File("uploaded.gpx");
    files.uploadKinds = kDataAll;
    files.filledKinds = kDataRoutes | kDataTracks;
    EXPECT_TRUE(ConverterUpload(t, receiver, target, false));
    const std::string sent = test::ReadFileBytes(target);
    EXPECT_NE(sent.find("RP2"), std::string::npos);
    EXPECT_NE(sent.find("2015-02-21T00:30:00Z"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

// The window's icon and buttons come back before the summary box is shown,
// and a receiver that cannot take uploads never shows them as busy.
TEST_F(TransferTest, ActivityEndsBeforeTheSummary) {
    std::vector<std::string> events;
    t.activity = [&](bool on) { events.push_back(on ? "on" : "off:" + std::to_string(ui.messages.size())); };
    EXPECT_FALSE(UploadCommand(t, *FindGpsModel(7), "/dev/ttyUSB0", "", false));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(DownloadCommand(t, *FindGpsModel(0), "", "", kDataAll));
    // The drive error is inside the exchange; the summary comes after it.
    EXPECT_EQ(events, (std::vector<std::string>{"on", "off:2"}));
    EXPECT_EQ(ui.messages.size(), 3u);
}

}  // namespace
}  // namespace tb
