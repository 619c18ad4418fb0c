// The program's side of the map pages: page waits, comma texts, the fill of
// the edit page, "編集確定" and "データを取り込む".
#include <gtest/gtest.h>

#include <map>

#include "editor/map_views.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

// A page whose answers the test writes; time passes only when the view sleeps.
class FakePage : public MapPageHost {
  public:
    std::map<std::string, std::vector<std::string>> items;  // getWaypoint -> comma texts
    bool answers = true;                                    // false: the page gives no array
    // Busy reports true until the fake clock reaches busyMs. After that, ReadyState stays at 3 for
    // loadingMs more milliseconds and then reports 4.
    int busyMs = 0;
    int loadingMs = 0;
    // The clock moves only through Sleep, so every wait in the code under test is counted exactly.
    std::int64_t now = 0;
    std::vector<std::string> opened, scripts;
    // Counts RunForTexts calls, so a test can check that several lists were read in one call.
    int reads = 0;

    void Open(const std::filesystem::path& page) override { opened.push_back(page.filename().string()); }
    bool Busy() override { return now < busyMs; }
    int ReadyState() override { return now < busyMs + loadingMs ? 3 : 4; }
    void Sleep(int ms) override { now += ms; }
    std::int64_t NowMs() override { return now; }
    void Run(const std::string& script) override { scripts.push_back(script); }
    // Answers the lists the script reads ("v = getWaypoint(i)"), in its order.
    std::optional<std::vector<std::string>> RunForTexts(const std::string& script) override {
        ++reads;
        if (!answers) return std::nullopt;
        std::vector<std::string> out;
        // For each "v = name(" in the script, the count of that list is added and then its texts,
        // which is the layout SplitListTexts takes apart.
        for (std::size_t at = script.find("v = "); at != std::string::npos; at = script.find("v = ", at + 1)) {
            // The name is the text between "v = " and the next "(". operator[] gives an empty list
            // for a name with no entry, which answers with a count of 0.
            const std::vector<std::string>& list = items[script.substr(at + 4, script.find('(', at) - at - 4)];
            out.push_back(std::to_string(list.size()));
            out.insert(out.end(), list.begin(), list.end());
        }
        return out;
    }
};

// A missing page file gives an error and the page is never opened. The cases show a limit near 10
// s for each stage on its own: 3000 ms busy followed by 9990 ms loading still succeeds, while
// 10040 ms in either stage fails.
TEST(MapViews, WaitForPageStagesAndMessages) {
    test::TempDir dir;
    const auto page = dir.path() / "edit_on_map.html";
    test::RecordingUserInterface ui;
    FakePage host;
    EXPECT_FALSE(WaitForPage(host, page, ui));
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"edit_on_map.htmlが見つかりません。"});
    EXPECT_TRUE(host.opened.empty());

    test::WriteFileBytes(page.string(), "<html></html>");
    struct Case {
        int busy, loading;
        bool ready;
    };
    for (const Case c : {Case{0, 0, true}, Case{9980, 0, true}, Case{3000, 9990, true}, Case{10040, 0, false},
                         Case{0, 10040, false}}) {
        ui.Clear();
        FakePage slow;
        slow.busyMs = c.busy;
        slow.loadingMs = c.loading;
        EXPECT_EQ(WaitForPage(slow, page, ui), c.ready) << c.busy << " " << c.loading;
        EXPECT_EQ(slow.opened, std::vector<std::string>{"edit_on_map.html"});
        if (c.ready) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_EQ(ui.TextsTitled("エラー"),
                      std::vector<std::string>{"サーバへのリクエストがタイムアウトしました。"});
            EXPECT_LE(slow.now, c.busy + c.loading);  // gave up instead of waiting on
        }
        // The UI gets at least one event pass for about every 20 ms of waiting, with loading time
        // counted only up to 10 s.
        EXPECT_GE(ui.processEventsCalls, (c.busy + std::min(c.loading, 10000)) / 20 - 1);
    }
}

// Outside quotes a blank also splits fields, so an unquoted "Mt Fuji" becomes two fields. Quotes
// keep commas and blanks, a doubled quote gives one quote, and empty fields are kept. Blanks at
// the ends are dropped, and an empty text gives no fields at all.
TEST(MapViews, CommaTextFields) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"富士山,35.3606,138.7274", {"富士山", "35.3606", "138.7274"}},
        {"Mt Fuji,35.3606,138.7274", {"Mt", "Fuji", "35.3606", "138.7274"}},
        {"\"Mt Fuji, top\",35.36,138.72", {"Mt Fuji, top", "35.36", "138.72"}},
        {"\"say \"\"hi\"\"\",1,2", {"say \"hi\"", "1", "2"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a , b  ", {"a", "b"}},
        {"", {}},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(SplitCommaText(text), want) << text;

    double v = 0;
    EXPECT_TRUE(ReadCommaNumber("35.25", v));
    EXPECT_DOUBLE_EQ(v, 35.25);
    EXPECT_TRUE(ReadCommaNumber("-1e-7", v));
    EXPECT_DOUBLE_EQ(v, -1e-7);
    // ReadCommaNumber refuses empty text, words, trailing characters, and nan or inf, so only
    // finite numbers reach a position.
    for (const char* bad : {"", "Fuji", "35.2x", "nan", "inf", "35,2"})
        EXPECT_FALSE(ReadCommaNumber(bad, v)) << bad;
}

// A single waypoint gets a box 0.0166666 degrees tall and 0.025 wide, centred on it. The fill
// script writes the numbers in their shortest form (36, 139.5) and escapes quotes inside names.
TEST(MapViews, InitialBoundsAndFillStatements) {
    TWaypoint one;
    one.Name = "He said \"go\"";
    one.Latitude = 36.0;
    one.Longitude = 139.5;
    EditTargets targets;
    targets.Waypoints = {&one};
    const TBoundingBox box = InitialBounds(EditMode::Waypoints, targets);
    EXPECT_NEAR(box.MaxLatitude - box.MinLatitude, 0.0166666, 1e-9);
    EXPECT_NEAR(box.MaxLongitude - box.MinLongitude, 0.025, 1e-9);
    EXPECT_DOUBLE_EQ(box.MinLatitude, 36.0 - 0.0083333);
    EXPECT_EQ(EditOnMapFillScript(EditMode::Waypoints, targets, box),
              "(function () {\n"
              "fitBounds(35.9916667, 139.4875, 36.0083333, 139.5125);\n"
              "var d = [36,139.5,\"He said \\\"go\\\"\"];\n"
              "for (var i = 0; i < d.length; i += 3) addWaypoint(d[i], d[i + 1], d[i + 2]);\n"
              "})();");
    // With Route mode and no route in the targets, the script is empty and the bounds are the
    // default ones.
    EXPECT_EQ(EditOnMapFillScript(EditMode::Route, targets, box), "");
    EXPECT_EQ(InitialBounds(EditMode::Route, targets), kDefaultInitialBounds);

    TTrack track;
    track.Points.emplace_back(35.1, 139.1, 0.0, ParseDateTimeText("2015/01/04", "09:05:07"));
    track.Points.emplace_back(35.2, 139.0, 0.0, ParseDateTimeText("2015/01/04", "09:05:17"));
    targets.Track = &track;
    // The track box is the minimum and maximum of its points, taken separately for latitude and
    // longitude.
    const TBoundingBox trackBox = InitialBounds(EditMode::Track, targets);
    EXPECT_EQ(trackBox, (TBoundingBox{35.1, 139.0, 35.2, 139.1}));
    FakePage page;
    FillEditOnMap(page, EditMode::Track, targets, trackBox);
    // One call for the whole track.
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_NE(page.scripts[0].find(
                  "fitBounds(35.1, 139, 35.2, 139.1);\n"
                  "var d = [35.1,139.1,\"2015/01/04 09:05:07\",35.2,139,\"2015/01/04 09:05:17\"];\n"
                  "for (var i = 0; i < d.length; i += 3) addTrackpoint(d[i], d[i + 1], d[i + 2]);\n"
                  "drawTrack();\n"),
              std::string::npos)
        << page.scripts[0];
}

// A route of three points, P0 to P2, at latitudes 35, 36 and 37 and longitude 139, each 12 m high.
class EditOnMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            auto w = std::make_unique<TWaypoint>();
            w->Name = "P" + std::to_string(i);
            w->Latitude = 35.0 + i;
            w->Longitude = 139.0;
            w->Height = 12.0;
            route.Add(std::move(w));
        }
        targets.Route = &route;
    }
    TWaypointList route{true};
    EditTargets targets;
    FakePage page;
    test::RecordingUserInterface ui;
    TPreference preference;
};

TEST_F(EditOnMapTest, PositionsComeBackFromThePage) {
    // Texts are matched to route points by position. Only the latitude and longitude come back;
    // names and heights stay as they were.
    page.items["getRoutepoint"] = {"P0,35.5,139.5", "Mt Fuji,36.5,139.5", "P2,37.5,x"};
    EXPECT_EQ(ConfirmEditOnMap(true, EditMode::Route, page, targets, preference, ui), ViewResult::Ok);
    EXPECT_DOUBLE_EQ(route[0].Latitude, 35.5);
    EXPECT_DOUBLE_EQ(route[0].Longitude, 139.5);
    // A blank in the name shifts the fields: that point keeps its position.
    EXPECT_DOUBLE_EQ(route[1].Latitude, 36.0);
    EXPECT_DOUBLE_EQ(route[1].Longitude, 139.0);
    // A latitude already read stays changed.
    EXPECT_DOUBLE_EQ(route[2].Latitude, 37.5);
    EXPECT_DOUBLE_EQ(route[2].Longitude, 139.0);
    EXPECT_EQ(route[0].Name, "P0");
    EXPECT_DOUBLE_EQ(route[0].Height, 12.0);
    EXPECT_TRUE(ui.messages.empty());
}

// A page that failed to load gives Cancel and an information message. A count that differs from
// the route's point count, or no array at all, gives Cancel with the broken-data error, and no
// point moves.
TEST_F(EditOnMapTest, FailuresLeaveTheObjectsAlone) {
    EXPECT_EQ(ConfirmEditOnMap(false, EditMode::Route, page, targets, preference, ui), ViewResult::Cancel);
    EXPECT_EQ(ui.TextsTitled("情報"),
              std::vector<std::string>{"Google Mapsの読み込みに失敗しましたので終了します。"});

    ui.Clear();
    page.items["getRoutepoint"] = {"P0,1,1", "P1,1,1"};
    EXPECT_EQ(ConfirmEditOnMap(true, EditMode::Route, page, targets, preference, ui), ViewResult::Cancel);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"データが壊れている可能性があります。\n編集を破棄して終了します。"});
    EXPECT_DOUBLE_EQ(route[0].Latitude, 35.0);

    // A page that gives no array (a script error, no answer in time) is no
    // "nothing moved": the edit is dropped with the error.
    ui.Clear();
    page.answers = false;
    page.items["getRoutepoint"] = {"P0,1,1", "P1,1,1", "P2,1,1"};
    EXPECT_EQ(ConfirmEditOnMap(true, EditMode::Route, page, targets, preference, ui), ViewResult::Cancel);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"データが壊れている可能性があります。\n編集を破棄して終了します。"});
    EXPECT_DOUBLE_EQ(route[0].Latitude, 35.0);
    page.answers = true;

    // No items on the page: OK, nothing changes.
    ui.Clear();
    // With no entry, the page answers a count of 0. That is taken as nothing moved, not as a count
    // that differs from the three points.
    page.items.clear();
    EXPECT_EQ(ConfirmEditOnMap(true, EditMode::Route, page, targets, preference, ui), ViewResult::Ok);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_DOUBLE_EQ(route[0].Latitude, 35.0);
}

// Each list comes after its count. The result is empty when a count is not a whole number, is
// negative, runs past the end, or leaves texts over. The four-text case asks for two lists, so its
// failure comes from the leftover "extra".
TEST(MapViews, ListTextsSplitByTheirCounts) {
    using Lists = std::vector<std::vector<std::string>>;
    EXPECT_EQ(SplitListTexts({"2", "a", "b", "0", "1", "c"}, 3), (Lists{{"a", "b"}, {}, {"c"}}));
    EXPECT_EQ(SplitListTexts({"0"}, 1), (Lists{{}}));
    for (const std::vector<std::string>& broken : std::vector<std::vector<std::string>>{
             {}, {"3", "a", "b"}, {"1", "a", "b"}, {"x"}, {"-1"}, {"1.5", "a"}, {"1", "a", "0", "extra"}}) {
        EXPECT_FALSE(SplitListTexts(broken, broken.size() == 4 ? 2 : 1)) << ::testing::PrintToString(broken);
    }
}

// Track answers put the quoted time first. Moving the second point 0.01 degrees north makes the
// statistics count about 1.1 km of moving distance.
TEST_F(EditOnMapTest, MovedTrackGetsNewStatistics) {
    TTrack track;
    track.Points.emplace_back(35.0, 139.0, 0.0, 42008.375);
    track.Points.emplace_back(35.0, 139.0, 0.0, 42008.375 + 600 / 86400.0);
    targets.Track = &track;
    page.items["getTrackpoint"] = {"\"2015/01/04 09:00:00\",35,139", "\"2015/01/04 09:10:00\",35.01,139"};
    EXPECT_EQ(ConfirmEditOnMap(true, EditMode::Track, page, targets, preference, ui), ViewResult::Ok);
    EXPECT_DOUBLE_EQ(track[1].Latitude, 35.01);
    EXPECT_NEAR(track.TrackStatistics.MovingHorizontalDistance, 1109.4, 2.0);
}

// Waypoints take the import time, and the shifted "Mt Fuji" and the latitude of 95 are dropped.
// The route and track are named by the count after each is appended (third route, fourth track),
// and the track takes the default colour. Track answers give only latitude and longitude, so
// points get height 0 and times 10 s apart from now. If no array comes back, the document stays as
// it was and an error is shown.
TEST(CreateCourse, ImportAppendsNamedRouteAndTrackWithTimes) {
    TourDocument document;
    document.Routes.Add(document.NewRoute());
    document.Routes.Add(document.NewRoute());
    for (int i = 0; i < 3; ++i)
        document.Tracks.Add();
    document.TrackDefaults.Color = 0x00AA00;
    FakePage page;
    page.items["getWaypoint"] = {"Start,35.1,139.1", "Mt Fuji,35.36,138.72", "\"Mt Fuji\",35.36,138.72",
                                 "Bad,95,1"};
    page.items["getRoutepoint"] = {"R1,35.2,139.2", "R2,35.3,139.3"};
    page.items["getTrackpoint"] = {"35.0,139.0", "35.001,139.0", "35.002,139.0", "35.003,139.0",
                                   "35.004,139.0"};
    test::RecordingUserInterface ui;
    const TDateTime now = ParseDateTimeText("2026/12/13", "10:00:00");
    ASSERT_EQ(ImportCourse(true, page, document, now, ui), ViewResult::Ok);

    ASSERT_EQ(document.Waypoints.Count(), 2);  // the shifted and the out-of-range ones are dropped
    EXPECT_EQ(document.Waypoints[0].Name, "Start");
    EXPECT_EQ(document.Waypoints[1].Name, "Mt Fuji");
    EXPECT_DOUBLE_EQ(document.Waypoints[1].Latitude, 35.36);
    EXPECT_DOUBLE_EQ(document.Waypoints[0].Time, now);

    ASSERT_EQ(document.Routes.Count(), 3);
    EXPECT_EQ(document.Routes[2].Name, "NEWROUTE003");
    EXPECT_EQ(document.Routes[2].Count(), 2);
    EXPECT_EQ(document.Routes[2][1].Name, "R2");

    ASSERT_EQ(document.Tracks.Count(), 4u);
    const TTrack& track = document.Tracks[3];
    EXPECT_EQ(track.Name, "NEWTRACK004");
    EXPECT_EQ(track.Color, 0x00AA00);
    ASSERT_EQ(track.Count(), 5u);
    const char* times[] = {"10:00:00", "10:00:10", "10:00:20", "10:00:30", "10:00:40"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(FormatDateTimeText(track[i].Time), std::string("2026/12/13 ") + times[i]);
        EXPECT_DOUBLE_EQ(track[i].Height, 0.0);
    }
    EXPECT_EQ(track.TrackStatistics.ElapsedTime, 40);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(page.reads, 1);  // all three lists in one call

    page.answers = false;
    EXPECT_EQ(ImportCourse(true, page, document, now, ui), ViewResult::Cancel);
    EXPECT_EQ(document.Waypoints.Count(), 2);
    EXPECT_EQ(document.Tracks.Count(), 4u);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"データが壊れている可能性があります。\n編集を破棄して終了します。"});
}

// Route texts without usable numbers and a track text of "x,y" add no route or track, yet the
// import still returns Ok. A page that failed to load gives Cancel and an information message.
TEST(CreateCourse, NothingUsableAddsNothing) {
    TourDocument document;
    FakePage page;
    page.items["getRoutepoint"] = {"only a name", ""};
    page.items["getTrackpoint"] = {"x,y"};
    test::RecordingUserInterface ui;
    EXPECT_EQ(ImportCourse(true, page, document, 46000.0, ui), ViewResult::Ok);
    EXPECT_EQ(document.Routes.Count(), 0);
    EXPECT_EQ(document.Tracks.Count(), 0u);

    EXPECT_EQ(ImportCourse(false, page, document, 46000.0, ui), ViewResult::Cancel);
    EXPECT_EQ(ui.TextsTitled("情報"),
              std::vector<std::string>{"Google Mapsの読み込みに失敗しましたので終了します。"});
}

}  // namespace
}  // namespace tb
