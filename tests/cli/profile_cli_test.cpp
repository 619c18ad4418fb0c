// trailbook-cli profile on the sample tour: a PNG of the asked size, and
// clear failures for a track the file does not have.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tb {
namespace {

std::string Cli() {
    return (test::ProgramDir() / "trailbook-cli").string();
}
std::string Sample() {
    return (test::SourceDir() / "data/samples/nikko-hike.gpx").string();
}

TEST(CliProfile, DrawsTheSampleTrack) {
    test::TempDir dir;
    const std::string png = dir.File("prf.png");
    std::string out;
    ASSERT_EQ(test::RunCommand(
                  Cli() + " profile '" + Sample() + "' -o '" + png + "' --width 640 --height 200", &out),
              0)
        << out;
    EXPECT_NE(out.find("640 x 200"), std::string::npos) << out;
    // the size from the PNG header (the pixels are checked by the renderer's tests)
    const std::string bytes = test::ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bytes.substr(12, 12), std::string("IHDR\0\0\x02\x80\0\0\0\xc8", 12));

    EXPECT_EQ(test::RunCommand(Cli() + " profile '" + Sample() + "' --track 2 -o '" + png + "' 2>&1", &out),
              1);
    EXPECT_NE(out.find("no track 2"), std::string::npos) << out;
    EXPECT_EQ(test::RunCommand(Cli() + " profile '" + Sample() + "' -o '" + png + "' --width 0 2>&1", &out),
              1);
    EXPECT_NE(out.find("マップの幅は0より大きくなければなりません。"), std::string::npos) << out;
    EXPECT_EQ(test::RunCommand(Cli() + " profile '" + Sample() + "' 2>&1", &out), 2);
}

}  // namespace
}  // namespace tb
