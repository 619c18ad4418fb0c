/*
 * Shared helpers for the tests: a randomly named temporary folder, the source and build folders
 * located through environment variables or the working directory, byte-exact file reading and
 * writing, filling in NMEA checksums, and running a shell command to capture its output.
 */
#include "test_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tb::test {

TempDir::TempDir() {
    std::random_device rd;
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
    // create_directory fails on an existing name, so two TempDirs never share a folder. After 100
    // taken names it throws.
    for (int i = 0; i < 100; ++i) {
        fs::path candidate = base / ("tbtest-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are restored first so remove_all can enter folders a test made unreadable.
    // The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

static fs::path EnvPath(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? fs::path(v) : fallback;
}

fs::path SourceDir() {
    // Without the variable, the grandparent of the working directory is used; BinaryDir uses its
    // parent.
    return EnvPath("TRAILBOOK_SOURCE_DIR", fs::current_path().parent_path().parent_path());
}
fs::path BinaryDir() {
    return EnvPath("TRAILBOOK_BINARY_DIR", fs::current_path().parent_path());
}
fs::path ProgramDir() {
    return BinaryDir() / "bin";
}

std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps CRLF and non-UTF-8 bytes exactly as stored. A missing file throws rather
    // than returning empty.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string WithNmeaChecksums(const std::string& text) {
    std::string out = text;
    // For each '$', the sentence ends at the first '*', CR, LF or next '$'. Only a '*' with two
    // characters after it gets a checksum: the XOR of the bytes between '$' and '*', written as
    // two uppercase hex digits over those characters. Example: "$AB*00" becomes "$AB*03", since
    // 0x41 ^ 0x42 = 0x03.
    for (size_t dollar = out.find('$'); dollar != std::string::npos; dollar = out.find('$', dollar + 1)) {
        size_t star = out.find_first_of("*\r\n$", dollar + 1);
        if (star == std::string::npos || out[star] != '*' || star + 2 >= out.size()) continue;
        unsigned sum = 0;
        for (size_t i = dollar + 1; i < star; ++i)
            sum ^= static_cast<unsigned char>(out[i]);
        static const char kHex[] = "0123456789ABCDEF";
        out[star + 1] = kHex[sum >> 4];
        out[star + 2] = kHex[sum & 15];
    }
    return out;
}

int RunCommand(const std::string& command, std::string* output) {
    // Captures only the command's stdout. Returns -1 when popen fails or the command did not exit
    // normally, for example when killed by a signal.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    std::string text;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    int status = pclose(pipe);
    if (output) *output = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tb::test
