/*
 * Tests command-line splitting and quoting, program lookup, and RunProcess. RunProcess starts a
 * program with arguments in a working folder and reports a status, an exit code and an error text.
 * ProcessTest writes small shell scripts into a temp folder, so each test can see through files
 * what the child did. The tests also cover start failures and cancelling through a poll callback.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

TEST(SplitCommandLine, BlanksSeparateQuotesGroup) {
    using Args = std::vector<std::string>;
    // Quotes group blanks and join onto the text next to them, so x"y z"w is one argument. An
    // empty quoted pair is an empty argument, and an unterminated quote runs to the end of the
    // text.
    const struct {
        std::string text;
        Args args;
    } cases[] = {
        {"-t -i wbt,erase -f /dev/ttyUSB2 -o gpx -F \"/tmp/a b/__workfile.gpx\"",
         {"-t", "-i", "wbt,erase", "-f", "/dev/ttyUSB2", "-o", "gpx", "-F", "/tmp/a b/__workfile.gpx"}},
        {"  a   b  ", {"a", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\" a", {"", "a"}},
        {"-F \"unterminated path", {"-F", "unterminated path"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
    // Text built with QuoteArgument must split back into the same arguments, including the empty
    // one.
    EXPECT_EQ(SplitCommandLine("-f " + QuoteArgument("/a b") + " " + QuoteArgument("")),
              (Args{"-f", "/a b", ""}));
}

class ProcessTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir.File(name);
        test::WriteFileBytes(path, "#!/bin/sh\n" + body);
        // owner_all gives the script read, write and execute rights for its owner, which lets
        // RunProcess start it.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

TEST_F(ProcessTest, RunsWithArgumentsInItsFolderAndGivesTheExitCode) {
    fs::create_directory(dir.path() / "work");
    const std::string prog =
        Script("prog", "pwd > out.txt; for a in \"$@\"; do echo \"[$a]\" >> out.txt; done; exit 3\n");
    ProcessRequest request{prog, {"one", "two words", ""}, dir.File("work")};
    const ProcessResult result = RunProcess(request);
    EXPECT_EQ(result.status, ProcessStatus::Exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(test::ReadFileBytes(dir.File("work/out.txt")), dir.File("work") + "\n[one]\n[two words]\n[]\n");
}

TEST_F(ProcessTest, ProgramsThatCannotStart) {
    const std::string notExecutable = dir.File("plain");
    test::WriteFileBytes(notExecutable, "data");
    // There are three start failures: a path that does not exist, a file without execute rights,
    // and a name that cannot be found.
    for (const std::string& program :
         {dir.File("missing"), notExecutable, std::string("no-such-program-xyz")}) {
        const ProcessResult result = RunProcess({program, {}, ""});
        EXPECT_EQ(result.status, ProcessStatus::NotStarted) << program;
        EXPECT_FALSE(result.error.empty());
    }
    // A working folder that does not exist is a start failure, not a run in the wrong place.
    EXPECT_EQ(RunProcess({"/bin/true", {}, dir.File("nowhere")}).status, ProcessStatus::NotStarted);
}

TEST_F(ProcessTest, CancelKillsTheProgramAndWhatItStarted) {
    // The script starts a background sleep, writes its pid to a file and waits. Cancelling must
    // therefore reach a grandchild as well as the script itself.
    const std::string prog = Script("hang", "sleep 600 &\necho $! > child.pid\nwait\n");
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback keeps returning true until child.pid exists and five polls have passed. Its
    // first false gives the Cancelled status.
    const ProcessResult result = RunProcess({prog, {}, dir.path().string()}, 10, [&] {
        ++polls;
        return !fs::exists(dir.File("child.pid")) || polls < 5;
    });
    EXPECT_EQ(result.status, ProcessStatus::Cancelled);
    // The 30-second bound is far below the 600-second sleep, which shows that RunProcess did not
    // wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The grandchild went with it (gone, or a zombie awaiting its new parent).
    const std::string pid = test::ReadFileBytes(dir.File("child.pid"));
    // The pid is the text of child.pid up to its newline.
    const std::string stat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    // Waits up to about one second for the process entry to disappear or to show state Z.
    for (int i = 0; i < 100 && fs::exists(stat); ++i) {
        std::ifstream in(stat);
        std::string pidText, comm, state;
        in >> pidText >> comm >> state;
        if (state == "Z") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fs::exists(stat)) {
        std::ifstream in(stat);
        std::string pidText, comm, state;
        in >> pidText >> comm >> state;
        EXPECT_EQ(state, "Z");
    }
}

TEST_F(ProcessTest, FindProgramPrefersTheGivenFolder) {
    const std::string local = Script("gpsbabel", "exit 0\n");
    // A program in the given folder is found before any copy on $PATH.
    EXPECT_EQ(FindProgram("gpsbabel", dir.path().string()), local);
    fs::remove(local);
    // Once the local copy is removed, the lookup falls back to $PATH and returns an absolute path.
    EXPECT_EQ(FindProgram("sh", dir.path().string()).substr(0, 1), "/");  // from $PATH
    EXPECT_EQ(FindProgram("no-such-program-xyz", dir.path().string()), "");
}

}  // namespace
}  // namespace tb
