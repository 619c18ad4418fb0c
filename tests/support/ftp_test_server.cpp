/*
 * Runs an FTP server script as a child process and reads the port it prints on stdout through a
 * pipe. The script writes a log file, and LogLines, Connections and ModeOf answer questions by
 * reading it back. Kill sends SIGKILL and reaps the child; the destructor calls it.
 */
#include "ftp_test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_support.h"

namespace tb::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

FtpTestServer::FtpTestServer(const fs::path& root, bool tls, int stallAfter) {
    home = (root / "home").string();
    log = (root / "server.log").string();
    cert = (root / "server.pem").string();
    fs::create_directories(home);
    std::vector<std::string> args = {"/usr/bin/python3",
                                     (test::SourceDir() / "tests/publish/ftp_test_server.py").string(),
                                     "--home",
                                     home,
                                     "--user",
                                     kFtpUser,
                                     "--password",
                                     kFtpPassword,
                                     "--log",
                                     log};
    if (tls) {
        args.push_back("--tls-cert");
        args.push_back(cert);
    }
    if (stallAfter > 0) {
        args.push_back("--stall-after");
        args.push_back(std::to_string(stallAfter));
    }
    // If the pipe cannot be made, the constructor returns before starting anything and port stays
    // 0.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // In the child, stdout goes into the pipe for the port line and stderr goes to server.err
        // in the root folder.
        dup2(fds[1], STDOUT_FILENO);
        const std::string errors = (root / "server.err").string();
        std::freopen(errors.c_str(), "w", stderr);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    // The parent closes its write end, so read returns 0 once the child closes stdout, and the
    // loop below stops.
    close(fds[1]);
    // The port line, or give up after 15 s.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // Polls in 100 ms steps until a newline arrives or 15 s pass, so a silent server cannot block
    // the test.
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // atoi takes the leading digits of the line. With no output at all, port is 0.
    port = std::atoi(line.c_str());
}
void FtpTestServer::Kill() {
    // pid_ is set back to -1, so calling Kill a second time, as the destructor may, does nothing.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::vector<std::string> FtpTestServer::LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
int FtpTestServer::Connections() const {
    int n = 0;
    // Counts lines that are exactly "CONNECT".
    for (const std::string& line : LogLines())
        n += line == "CONNECT";
    return n;
}
std::string FtpTestServer::ModeOf(const std::string& remotePath) const {
    // Maps the remote path to the server's local one. For example, "/a/b" drops its leading slash
    // and becomes <home>/a/b, in the canonical form the log uses.
    const std::string full = fs::weakly_canonical(fs::path(home) / remotePath.substr(1)).string();
    for (const std::string& line : LogLines()) {
        // Log lines read "RECEIVED <mode> <path>", and the search starts at 9, the length of
        // "RECEIVED ". In "RECEIVED BINARY /h/a/b" the blank is at 15, so the mode is substr(9,
        // 6), "BINARY". The first matching line wins.
        const auto blank = line.find(' ', 9);
        if (line.rfind("RECEIVED ", 0) == 0 && blank != std::string::npos && line.substr(blank + 1) == full)
            return line.substr(9, blank - 9);
    }
    return "";
}
}  // namespace tb::test
