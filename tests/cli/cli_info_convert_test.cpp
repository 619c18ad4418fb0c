// trailbook-cli info and convert, run as a script would.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace tb {
namespace {

class CliTour : public ::testing::Test {
  protected:
    // Runs the program with its own settings folder; stderr goes to err.
    // fileSizeBlocks: a file-size limit (ulimit -f) for the run.
    // prefix: words before the program (an environment); tail: words after the arguments.
    int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr,
            int fileSizeBlocks = 0, const std::string& prefix = "", const std::string& tail = "") {
        std::string errFile = dir.File("stderr.txt");
        const std::string limit =
            fileSizeBlocks > 0 ? "ulimit -f " + std::to_string(fileSizeBlocks) + "; " : "";
        int status = test::RunCommand(limit + prefix + "XDG_CONFIG_HOME='" + dir.File("config") + "' '" +
                                          (test::ProgramDir() / "trailbook-cli").string() + "' " + args + tail +
                                          " 2>'" + errFile + "'",
                                      out);
        if (err) *err = test::ReadFileBytes(errFile);
        return status;
    }
    std::string Sample() { return "'" + (test::SourceDir() / "data/samples/nikko-hike.gpx").string() + "'"; }

    test::TempDir dir;
};

TEST_F(CliTour, InfoJsonPrintsTheSampleStatistics) {
    std::string out;
    ASSERT_EQ(Run("info --json " + Sample(), &out), 0);
    auto j = nlohmann::json::parse(out);
    ASSERT_TRUE(j["waypoints"].is_array());
    ASSERT_TRUE(j["routes"].is_array());
    ASSERT_EQ(j["tracks"].size(), 1u);
    EXPECT_TRUE(j["routes"][0].contains("name"));
    EXPECT_TRUE(j["routes"][0].contains("points"));
    const auto& t = j["tracks"][0];
    std::vector<std::string> keys;
    for (auto it = t.begin(); it != t.end(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = {"AverageSpeed",
                                         "ElapsedTime",
                                         "MaxHeight",
                                         "MaxSpeed",
                                         "MinHeight",
                                         "MovingAverageSpeed",
                                         "MovingHorizontalDistance",
                                         "MovingSurfaceDistance",
                                         "MovingTime",
                                         "TotalClimb",
                                         "TotalDescent",
                                         "end",
                                         "name",
                                         "points",
                                         "start"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_GT(t["points"].get<int>(), 1000);
    EXPECT_GT(t["TotalClimb"].get<int>(), 500);
    EXPECT_GT(t["MovingSurfaceDistance"].get<double>(), t["MovingHorizontalDistance"].get<double>());
    EXPECT_EQ(t["start"].get<std::string>().size(), 19u);  // yyyy/mm/dd hh:nn:ss

    // the time zone option moves every time; the settings file's zone applies without it
    std::string shifted;
    ASSERT_EQ(Run("info --json --time-zone 0 " + Sample(), &shifted), 0);
    std::string start = t["start"], startUtc = nlohmann::json::parse(shifted)["tracks"][0]["start"];
    EXPECT_NE(start, startUtc);
    std::filesystem::create_directories(dir.File("config/Hillcrest"));
    test::WriteFileBytes(dir.File("config/Hillcrest/trailbook.ini"), "[Preferences]\r\nTimeZone=0\r\n");
    ASSERT_EQ(Run("info --json " + Sample(), &shifted), 0);
    EXPECT_EQ(nlohmann::json::parse(shifted)["tracks"][0]["start"], startUtc);
}

TEST_F(CliTour, ConvertWritesGpxAndTourDocuments) {
    std::string gpx = dir.File("out.gpx"), tbk = dir.File("out.tbk");
    ASSERT_EQ(Run(Sample() + " -o '" + gpx + "'", nullptr), 2);  // no command
    ASSERT_EQ(Run("convert " + Sample() + " -o '" + gpx + "'"), 0);
    ASSERT_EQ(Run("convert '" + gpx + "' -o '" + tbk + "'"), 0);
    std::string a, b;
    ASSERT_EQ(Run("info --json " + Sample(), &a), 0);
    ASSERT_EQ(Run("info --json '" + tbk + "'", &b), 0);
    auto ja = nlohmann::json::parse(a)["tracks"][0], jb = nlohmann::json::parse(b)["tracks"][0];
    for (const char* key : {"points", "start", "end", "ElapsedTime", "TotalClimb", "MaxHeight"})
        EXPECT_EQ(ja[key], jb[key]) << key;
    // gpsbabel counts the same points
    std::string count;
    ASSERT_EQ(test::RunCommand("gpsbabel -i gpx -f '" + gpx + "' -o csv -F - | wc -l", &count), 0);
    EXPECT_EQ(std::stoi(count), nlohmann::json::parse(a)["waypoints"].size() + 4 + ja["points"].get<int>());
}

TEST_F(CliTour, UsageAndFailures) {
    std::string err;
    EXPECT_EQ(Run("info", nullptr, &err), 2);
    EXPECT_EQ(Run("convert " + Sample(), nullptr, &err), 2);  // no -o
    EXPECT_EQ(Run("convert " + Sample() + " -o x.xyz", nullptr, &err), 2);
    EXPECT_EQ(Run("info --min-stop-time abc " + Sample(), nullptr, &err), 2);
    EXPECT_EQ(Run("info --bogus " + Sample(), nullptr, &err), 2);

    std::string out;
    EXPECT_EQ(Run("info '" + dir.File("missing.gpx") + "' " + Sample(), &out, &err), 1);
    EXPECT_NE(err.find("エラー: ファイルが見つかりません。"), std::string::npos) << err;
    EXPECT_NE(out.find("tracks: 1"), std::string::npos);  // the good file was still read
    test::WriteFileBytes(dir.File("a.xyz"), "x");
    EXPECT_EQ(Run("info '" + dir.File("a.xyz") + "'", nullptr, &err), 1);

    // a log or TCX file without a single point is a failure, not an empty track
    test::WriteFileBytes(dir.File("nofix.log"), "$GPRMC,120000,V,,,,,,,010515,,*32\r\n");
    test::WriteFileBytes(dir.File("empty.tcx"), "<TrainingCenterDatabase/>");
    for (const char* name : {"nofix.log", "empty.tcx"}) {
        EXPECT_EQ(Run("info '" + dir.File(name) + "'", &out, &err), 1) << name;
        EXPECT_NE(err.find("読み込めるデータがありません。"), std::string::npos) << err;
        EXPECT_EQ(out.find("tracks:"), std::string::npos) << out;  // only the error, no empty summary
    }
    // a file of no known extension is read by its content
    test::WriteFileBytes(dir.File("track"),
                         "$GNRMC,120000,A,3539.1234,N,13945.6789,E,0.0,0.0,010515,,*02\r\n");
    EXPECT_EQ(Run("info '" + dir.File("track") + "'", &out, &err), 0) << err;
    EXPECT_NE(out.find("points: 1"), std::string::npos) << out;
}

// File names are bytes: a Shift_JIS one becomes the track's name and must
// still give valid JSON.
TEST_F(CliTour, InfoJsonTakesFileNamesThatAreNoUtf8) {
    const std::string name = "\x93\xfa\x8c\xf5.nmea";  // 日光 in Shift_JIS
    test::WriteFileBytes(dir.File(name), "$GPRMC,000000,A,3530.0000,N,13930.0000,E,0.0,0.0,010315,,*16\r\n");
    std::string out;
    ASSERT_EQ(Run("info --json '" + dir.File(name) + "'", &out), 0);
    const auto j = nlohmann::json::parse(out);
    ASSERT_EQ(j["tracks"].size(), 1u);
    EXPECT_EQ(j["tracks"][0]["points"].get<int>(), 1);
    EXPECT_EQ(j["tracks"][0]["name"].get<std::string>().substr(0, 3), "\xEF\xBF\xBD");  // U+FFFD
}

// Standard input and output, as in "curl ... | trailbook-cli convert - --format geojson -o -".
TEST_F(CliTour, PipesReadStandardInputByContentAndWriteStandardOutput) {
    std::string out, err;
    ASSERT_EQ(Run("convert - --format geojson -o - < " + Sample(), &out, &err), 0) << err;
    const auto geojson = nlohmann::json::parse(out);
    EXPECT_EQ(geojson["type"], "FeatureCollection");
    EXPECT_GT(geojson["features"].size(), 1u);

    // the GeoJSON piped back in gives the same track; KML goes down a pipe too
    test::WriteFileBytes(dir.File("piped.json"), out);
    ASSERT_EQ(Run("convert - --format kml -o - < '" + dir.File("piped.json") + "'", &out, &err), 0) << err;
    EXPECT_NE(out.find("<kml"), std::string::npos);
    test::WriteFileBytes(dir.File("piped.kml"), out);
    std::string fromFile, fromPipe;
    ASSERT_EQ(Run("info --json " + Sample(), &fromFile), 0);
    ASSERT_EQ(Run("info --json - < " + Sample(), &fromPipe, &err), 0) << err;
    EXPECT_EQ(nlohmann::json::parse(fromPipe)["tracks"][0]["points"],
              nlohmann::json::parse(fromFile)["tracks"][0]["points"]);
    // our KML writes tracks as lines: they come back as planned lines
    ASSERT_EQ(Run("info --json - < '" + dir.File("piped.kml") + "'", &out, &err), 0) << err;
    const auto original = nlohmann::json::parse(fromFile), back = nlohmann::json::parse(out);
    EXPECT_EQ(back["waypoints"].size(), original["waypoints"].size());
    EXPECT_EQ(back["routes"].size(), original["routes"].size() + original["tracks"].size());

    // an NMEA log, and the usage errors
    test::WriteFileBytes(dir.File("log"), "$GNRMC,120000,A,3539.1234,N,13945.6789,E,0.0,0.0,010515,,*02\r\n");
    ASSERT_EQ(Run("info - < '" + dir.File("log") + "'", &out, &err), 0) << err;
    EXPECT_NE(out.find("points: 1"), std::string::npos) << out;
    EXPECT_EQ(Run("convert - -o - < " + Sample(), nullptr, &err), 2);  // no --format
    EXPECT_NE(err.find("--format"), std::string::npos) << err;
    EXPECT_EQ(Run("convert - --format shp -o - < " + Sample(), nullptr, &err), 2);
    EXPECT_EQ(Run("convert - --format xyz -o - < " + Sample(), nullptr, &err), 2);
}

// Over the file-size limit every writer fails with a message and leaves no
// temporary file behind.
TEST_F(CliTour, ConvertOverTheFileSizeLimitLeavesNoTemporaryFiles) {
    std::filesystem::create_directory(dir.File("out"));
    for (const char* ext : {"gpx", "kml", "kmz", "tbk", "csv", "trk"}) {
        SCOPED_TRACE(ext);
        std::string err;
        EXPECT_EQ(Run("convert " + Sample() + " -o '" + dir.File("out/big.") + ext + "'", nullptr, &err, 2),
                  1);
        EXPECT_NE(err.find("エラー"), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
    }
}

// The locale picks the language of the messages: English for an English
// locale, the program's own Japanese texts for Japanese, C and the rest.
TEST_F(CliTour, MessagesFollowTheLocale) {
    test::WriteFileBytes(dir.File("broken.gpx"), "not xml at all");
    struct Case {
        std::string args;
        std::string english;
        std::string japanese;
    };
    const Case cases[] = {
        {"info '" + dir.File("broken.gpx") + "'",
         "Error: The XML is not well-formed (line 1, column 1). Syntax error.\n",
         "エラー: XMLの書式が正しくありません（行 1、列 1）。構文が正しくありません。\n"},
        {"info '" + dir.File("missing.gpx") + "'", "Error: File not found.\n", "エラー: ファイルが見つかりません。\n"},
        {"info - < '" + dir.File("broken.gpx") + "'",
         "Error: stdin: this file is not in a format that can be read.\n",
         "エラー: stdin: 読み込めない形式のファイルです。\n"},
    };
    const std::pair<std::string, bool> locales[] = {
        {"LANG=en_US.UTF-8", true},   {"LANG=en_GB.UTF-8 LANGUAGE=en", true}, {"LANG=ja_JP.UTF-8", false},
        {"LANG=C", false},            {"LANG=C LANGUAGE=en", false},          {"LC_MESSAGES=en_US.UTF-8", true},
    };
    for (const auto& [locale, english] : locales) {
        for (const Case& c : cases) {
            SCOPED_TRACE(locale + " " + c.args);
            std::string err;
            EXPECT_EQ(Run("", nullptr, &err, 0, "env -u LANGUAGE -u LANG -u LC_MESSAGES LC_ALL= " + locale + " ",
                          c.args),
                      1);
            EXPECT_EQ(err, english ? c.english : c.japanese);
        }
    }
}

}  // namespace
}  // namespace tb
