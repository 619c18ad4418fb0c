// trailbook-cli stats, run as a script would.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace tb {
namespace {

// The fixture writes a two-track GPX file in SetUp for each test, and Run calls trailbook-cli
// stats on it with extra arguments.
class CliStats : public ::testing::Test {
  protected:
    void SetUp() override {
        // Track 1: 100 m in 60 s, then 2800 m in 1740 s, flat. Track 2: a hill
        // of 100 m over 2 km and down again, a point every 50 m and 30 s.
        std::string gpx =
            "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>far</name><trkseg>\n";
        // Each point lies north metres north of 35° N, at 110940.6 m per degree, with its time
        // counted in seconds from midnight UTC on 2015-01-04.
        auto point = [&](double north, int seconds, double height) {
            char line[200];
            // For example, 1800 s prints as 00:30:00, the time of the last point of track 1.
            std::snprintf(
                line, sizeof line,
                "<trkpt lat=\"%.9f\" lon=\"135\"><ele>%.1f</ele><time>2015-01-04T%02d:%02d:%02dZ</time>"
                "</trkpt>\n",
                35.0 + north / 110940.6, height, seconds / 3600, seconds / 60 % 60, seconds % 60);
            gpx += line;
        };
        point(0, 0, 0);
        point(100, 60, 0);
        point(2900, 1800, 0);
        gpx += "</trkseg></trk>\n<trk><name>hill</name><trkseg>\n";
        // 81 points, 50 m and 30 s apart. Height climbs 2.5 m a step to 100 m at i = 40, which is
        // 2000 m and 1200 s in, then falls back to 0.
        for (int i = 0; i <= 80; ++i)
            point(50.0 * i, 30 * i, i <= 40 ? 2.5 * i : 2.5 * (80 - i));
        gpx += "</trkseg></trk>\n</gpx>\n";
        file = dir.File("tracks.gpx");
        test::WriteFileBytes(file, gpx);
    }

    // XDG_CONFIG_HOME points at a folder inside the temporary directory, so a user's settings
    // cannot change the numbers. stderr goes to a file that is read back only when err is asked
    // for.
    int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        const std::string errFile = dir.File("stderr.txt");
        const int status = test::RunCommand("XDG_CONFIG_HOME='" + dir.File("config") + "' '" +
                                                (test::ProgramDir() / "trailbook-cli").string() +
                                                "' stats '" + file + "' " + args + " 2>'" + errFile + "'",
                                            out);
        if (err) *err = test::ReadFileBytes(errFile);
        return status;
    }

    test::TempDir dir;
    std::string file;
};

TEST_F(CliStats, JsonSplitsAddUpToTheTrackStatistics) {
    std::string out;
    ASSERT_EQ(Run("--splits 1km --climbs --json", &out), 0);
    const auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["ElapsedTime"], 1800);
    EXPECT_EQ(j["MovingTime"], 1800);
    ASSERT_EQ(j["splits"].size(), 3u);
    // The boundaries fall 900 m and 1900 m into the 2800 m segment of 1740 s.
    EXPECT_EQ(j["splits"][0]["seconds"], 619);
    // 60 + 900/2800 × 1740 ≈ 619.3 s and 60 + 1900/2800 × 1740 ≈ 1240.7 s round to 619 and 1241.
    // The splits are the differences, 619, 622 and 559, which add up to 1800.
    EXPECT_EQ(j["splits"][1]["seconds"], 622);
    EXPECT_EQ(j["splits"][2]["seconds"], 559);
    EXPECT_EQ(j["splits"][0]["endDistance"], 1000.0);
    // The last split is shorter than 1 km and ends where the moving distance ends.
    EXPECT_NEAR(j["splits"][2]["endDistance"].get<double>(), j["MovingSurfaceDistance"].get<double>(), 1e-6);
    EXPECT_TRUE(j["splits"][0]["averageHeartRate"].is_null());
    // The flat track gives no climbs.
    EXPECT_TRUE(j["climbs"].empty());
}

TEST_F(CliStats, ClimbsOfTheSecondTrackAndTheTableForPeople) {
    std::string out;
    ASSERT_EQ(Run("--track 2 --climbs --json", &out), 0);
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["name"], "hill");
    ASSERT_EQ(j["climbs"].size(), 1u);
    // The climb is 40 steps of 2.5 m over 40 × 30 s, and 100 m up over 2000 m is a 5 % gradient.
    EXPECT_EQ(j["climbs"][0]["gain"], 100.0);
    EXPECT_EQ(j["climbs"][0]["seconds"], 1200);
    EXPECT_NEAR(j["climbs"][0]["averageGradient"].get<double>(), 5.0, 0.01);
    EXPECT_FALSE(j.contains("splits"));

    // The people's table prints the same numbers.
    ASSERT_EQ(Run("--track 2 --climbs --splits 2km", &out), 0);
    // TotalClimb in the table must equal the JSON value from the previous run.
    EXPECT_NE(out.find("TotalClimb: " + std::to_string(j["TotalClimb"].get<int>()) + " m"), std::string::npos)
        << out;
    EXPECT_NE(out.find("splits of 2000 m:"), std::string::npos) << out;
    EXPECT_NE(out.find("     1     0.000     2.003     100      2003   00:20:00     5.0"), std::string::npos)
        << out;

    // The stretch up the hill alone: the first 41 points.
    ASSERT_EQ(Run("--track 2 --from 09:00 --to '2015/01/04 09:20:00' --json", &out), 0);
    j = nlohmann::json::parse(out);
    // The --from and --to times are nine hours ahead of the UTC times in the file, so 09:00 to
    // 09:20 picks i = 0 to 40.
    EXPECT_EQ(j["points"], 41);
    EXPECT_EQ(j["ElapsedTime"], 1200);
    EXPECT_EQ(j["TotalDescent"], 0);
    EXPECT_EQ(j["MaxHeight"], 100);
}

TEST_F(CliStats, WrongUsageAndEmptyStretches) {
    std::string out, err;
    // Exit 2 covers a split length without a unit, one of half a metre, --from without --to, and
    // an unreadable time. A missing track or an empty stretch exits with 1.
    EXPECT_EQ(Run("--splits 1", &out, &err), 2);
    EXPECT_NE(err.find("--splits"), std::string::npos);
    EXPECT_EQ(Run("--splits 0.5m", &out, &err), 2);
    EXPECT_EQ(Run("--from 09:00", &out, &err), 2);
    EXPECT_EQ(Run("--from noon --to 19:00", &out, &err), 2);
    EXPECT_EQ(Run("--track 3", &out, &err), 1);
    EXPECT_NE(err.find("no track 3"), std::string::npos);
    EXPECT_EQ(Run("--from 20:00 --to 21:00", &out, &err), 1);
    EXPECT_NE(err.find("has no point between 2015/01/04 20:00:00"), std::string::npos) << err;
}

}  // namespace
}  // namespace tb
