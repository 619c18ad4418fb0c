// trailbook-cli music on the sample tour: the tune is a valid three-track file
// and the synthesizer renders it to sound of the tune's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "test_support.h"

namespace tb {
namespace {

std::string Cli() {
    return (test::ProgramDir() / "trailbook-cli").string();
}
std::string Sample() {
    return (test::SourceDir() / "data/samples/nikko-hike.gpx").string();
}

uint32_t Big(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(b[at + size_t(i)]);
    return v;
}

// The end tick of the first track chunk (the conductor: meta events only).
int64_t ConductorEnd(const std::string& smf) {
    size_t at = 14 + 8;
    const size_t end = at + Big(smf, 18, 4);
    int64_t tick = 0;
    while (at < end) {
        uint32_t delta = 0;
        uint8_t c;
        do {
            c = static_cast<uint8_t>(smf[at++]);
            delta = (delta << 7) | (c & 0x7F);
        } while (c & 0x80);
        tick += delta;
        if (static_cast<uint8_t>(smf[at]) != 0xFF) return -1;
        const uint8_t type = static_cast<uint8_t>(smf[at + 1]);
        at += 3 + static_cast<uint8_t>(smf[at + 2]);
        if (type == 0x2F) return tick;
    }
    return -1;
}

TEST(CliMusic, ComposesTheSampleTourAndRendersIt) {
    test::TempDir dir;
    const std::string mid = dir.File("tune.mid");
    const std::string wav = dir.File("tune.wav");
    std::string out;
    ASSERT_EQ(
        test::RunCommand(Cli() + " music '" + Sample() + "' -o '" + mid + "' --wav '" + wav + "'", &out), 0)
        << out;

    const std::string smf = test::ReadFileBytes(mid);
    ASSERT_GT(smf.size(), 100u);
    EXPECT_EQ(smf.substr(0, 14), std::string("MThd\0\0\0\x06\0\x01\0\x03\x03\xC0", 14));
    EXPECT_NE(smf.find("ScaleMapping"), std::string::npos);
    EXPECT_NE(smf.find("Melody1"), std::string::npos);
    EXPECT_NE(smf.find("Melody2"), std::string::npos);
    const int64_t endTick = ConductorEnd(smf);
    ASSERT_GT(endTick, 0);
    EXPECT_EQ(endTick % 3840, 0);
    EXPECT_NE(out.find(std::to_string(endTick) + " ticks"), std::string::npos) << out;

    const std::string w = test::ReadFileBytes(wav);
    ASSERT_GT(w.size(), 44u);
    ASSERT_EQ(w.substr(0, 4), "RIFF");
    ASSERT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(Big(w, 22, 1), 2u);  // stereo, 44.1 kHz, 16 bits
    const uint32_t dataBytes = static_cast<uint8_t>(w[40]) | static_cast<uint8_t>(w[41]) << 8 |
                               static_cast<uint8_t>(w[42]) << 16 |
                               uint32_t(static_cast<uint8_t>(w[43])) << 24;
    const double seconds = dataBytes / (44100.0 * 4);
    const double tuneSeconds = double(endTick) / 1920;  // 120 bpm, 960 ticks a beat
    // The synthesizer lets the last notes ring out, then adds two quiet seconds.
    EXPECT_GE(seconds, tuneSeconds + 2.0 - 0.02);
    EXPECT_LE(seconds, tuneSeconds + 2.0 + 8.0);
    int peak = 0;
    for (size_t i = 44; i + 1 < w.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, w.data() + i, 2);
        peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_GT(peak, 1000) << "silent";

    // Track 1 is the default; the instruments can be chosen.
    ASSERT_EQ(
        test::RunCommand(Cli() + " music '" + Sample() + "' --track 1 -o '" + dir.File("same.mid") + "'"), 0);
    EXPECT_EQ(test::ReadFileBytes(dir.File("same.mid")), smf);
    ASSERT_EQ(test::RunCommand(Cli() + " music '" + Sample() + "' --instrument1 10 --instrument2 33 -o '" +
                               dir.File("other.mid") + "'"),
              0);
    const std::string other = test::ReadFileBytes(dir.File("other.mid"));
    EXPECT_NE(other.find("Nylon-str.Gt"), std::string::npos);
    EXPECT_NE(other.find("Brightness"), std::string::npos);
}

TEST(CliMusic, WrongUsageAndMissingTracks) {
    test::TempDir dir;
    const std::string out = " -o '" + dir.File("t.mid") + "' 2>/dev/null";
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases = {
        {"'" + Sample() + "' 2>/dev/null", 2},             // no output
        {"'" + Sample() + "' --instrument1 40" + out, 2},  // no such instrument
        {"'" + Sample() + "' --track 0" + out, 2},         // tracks count from 1
        {"'" + Sample() + "' --volume 3" + out, 2},        // unknown option
        {"'" + Sample() + "' --track 2" + out, 1},         // the tour has one track
        {"'" + dir.File("none.gpx") + "'" + out, 1},       // no such file
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::RunCommand(Cli() + " music " + c.args), c.status) << c.args;
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.mid")));
}

}  // namespace
}  // namespace tb
