// Small helpers shared by the test executables.
#pragma once

#include <filesystem>
#include <string>

namespace tb::test {

// A fresh folder removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::filesystem::path SourceDir();   // the repository root
std::filesystem::path BinaryDir();   // the build folder
std::filesystem::path ProgramDir();  // build/bin: executables and program data

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// NMEA text whose sentences carry their right checksum: the two characters
// after each "$...*" (written as "*00" placeholders) are recomputed.
std::string WithNmeaChecksums(const std::string& text);

// Runs a command through the shell; returns its exit status and captures stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace tb::test
