// The command line parser: help for every command, errors that name the
// option, and the manual page and completion made from the same options.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tb {
namespace {

// Single quotes keep a build folder with spaces as one word in the shell line that RunCommand
// runs.
std::string Cli() {
    return "'" + (test::ProgramDir() / "trailbook-cli").string() + "'";
}

// Only the commands listed here are checked for help, a manual section and a completion branch.
const char* const kCommands[] = {"convert", "download", "folders", "geotag",  "info",
                                 "match",   "music",    "profile", "publish", "upload"};

TEST(CliParser, EveryCommandHasHelpAndEveryOptionIsInTheManualAndCompletion) {
    // The manual page and the completion script are made once, then searched for every command
    // below.
    std::string manual, completion;
    ASSERT_EQ(test::RunCommand(Cli() + " --manual-page", &manual), 0);
    ASSERT_EQ(test::RunCommand(Cli() + " --bash-completion", &completion), 0);
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        std::string help, viaHelp;
        ASSERT_EQ(test::RunCommand(Cli() + " " + command + " --help", &help), 0);
        // The help must contain the usage line for this very command, not just any usage text.
        EXPECT_NE(help.find(std::string("Usage: trailbook-cli ") + command), std::string::npos) << help;
        ASSERT_EQ(test::RunCommand(Cli() + " help " + command, &viaHelp), 0);
        // help <command> must print byte for byte what <command> --help prints.
        EXPECT_EQ(viaHelp, help);
        EXPECT_NE(manual.find(std::string(".SS \"") + command), std::string::npos);
        // The completion script has one case branch per command, indented by eight spaces and
        // closed by a parenthesis and a newline.
        EXPECT_NE(completion.find(std::string("        ") + command + ")\n"), std::string::npos);
        // Each long option of the help is in both, spelt as roff and as the shell take it.
        for (std::size_t at = help.find("  --"); at != std::string::npos; at = help.find("  --", at + 1)) {
            // An option runs from its dashes to the next space or newline, so "  --min-stop-time
            // SECONDS" gives "--min-stop-time"; the search then resumes one character further on.
            const std::size_t end = help.find_first_of(" \n", at + 2);
            const std::string option = help.substr(at + 2, end - at - 2);
            // --help itself need not appear in the manual or the completion.
            if (option == "--help") continue;
            std::string roff;
            // roff writes each hyphen as backslash-hyphen, so --kind is looked for as \-\-kind.
            for (char ch : option)
                roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
            EXPECT_NE(manual.find(roff), std::string::npos) << option;
            EXPECT_NE(completion.find(option), std::string::npos) << option;
        }
    }
}

// Usage errors exit with 2, name the option and point to --help. None of the named files exist, so
// a status of 2 rather than the 1 of a missing input shows that the options are checked before any
// file is opened.
TEST(CliParser, OptionErrorsNameTheOptionAndExitWithTwo) {
    test::TempDir dir;
    const struct {
        std::string args;
        std::string named;
    } cases[] = {
        {"info --min-stop-time abc x.gpx", "--min-stop-time"},
        {"info --bogus x.gpx", "--bogus"},
        {"convert x.gpx", "--output"},
        {"convert x.gpx -o y.csv --kind points", "--kind"},
        {"publish x.gpx -o p.html --upload 6", "--upload"},
        {"publish x.gpx -o p.html --dir /a", "--dir"},
        {"download --device 0 --port 1 --drive x", "--drive"},
        {"music x.gpx -o t.mid --track 0", "--track"},
        {"profile x.gpx -o p.png --width wide", "--width"},
        {"geotag --tracks x.gpx --offset 1h -o out", "--offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        // An empty temporary folder keeps relative names such as x.gpx and y.csv away from real
        // files; 2>&1 brings the error text into err.
        EXPECT_EQ(
            test::RunCommand("cd '" + dir.path().string() + "' && " + Cli() + " " + c.args + " 2>&1", &err),
            2);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_NE(err.find("--help"), std::string::npos) << err;
    }
}

TEST(CliParser, ACommandThatReadsNothingPrintsOnlyItsError) {
    test::TempDir dir;
    std::string out;
    // A missing input exits with 1, and with stderr dropped, nothing at all reaches stdout.
    EXPECT_EQ(test::RunCommand(Cli() + " info '" + dir.File("missing.gpx") + "' 2>/dev/null", &out), 1);
    EXPECT_EQ(out, "");
}

// Photos right after the track files of --tracks are photos, in their place.
TEST(CliParser, TracksStopAtTheFirstFileThatIsNoTrack) {
    test::TempDir dir;
    test::WriteFileBytes(
        dir.File("t.gpx"),
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg><trkpt lat=\"35\" lon=\"139\">"
        "<time>2015-03-01T01:00:00Z</time></trkpt></trkseg></trk></gpx>\n");
    std::string out;
    // The status is not checked. No photo exists, so each is only reported, in command-line order.
    // Four lines show that b.jpg and c.jpg after t.gpx, and d.jpg after --time-zone 9, were all
    // taken as photos.
    test::RunCommand("cd '" + dir.path().string() + "' && " + Cli() +
                         " match a.jpg --tracks t.gpx b.jpg c.jpg --time-zone 9 d.jpg 2>/dev/null",
                     &out);
    EXPECT_EQ(out, "×　a.jpg\n×　b.jpg\n×　c.jpg\n×　d.jpg\n4 個中 0 個成功しました。\n");
}

// The page commands run in the companion program, which alone loads the page
// libraries; through trailbook-cli they behave as there, help included.
TEST(CliParser, PageCommandsRunInTheCompanionWithTheSameArguments) {
    std::string libraries;
    // ldd lists the shared libraries trailbook-cli loads; none of the page libraries may be among
    // them.
    ASSERT_EQ(test::RunCommand("ldd " + Cli(), &libraries), 0);
    for (const char* library : {"libcairo", "libpango", "libcurl"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library;
    const std::string pages = "'" + (test::ProgramDir() / "trailbook-cli-pages").string() + "'";
    // Each argument line runs through trailbook-cli and straight through trailbook-cli-pages. "
    // profile 2>&1" lacks its input, so it also compares the error text and the status.
    for (const char* args : {" publish --help", " profile --help", " profile 2>&1", " --bash-completion"}) {
        std::string through, direct;
        const int code = test::RunCommand(Cli() + args, &through);
        EXPECT_EQ(test::RunCommand(pages + args, &direct), code) << args;
        EXPECT_EQ(through, direct) << args;
        EXPECT_FALSE(through.empty()) << args;
    }
}

}  // namespace
}  // namespace tb
