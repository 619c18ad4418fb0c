// Shared pieces of the fuzz targets: the readers that want a path get the
// input in a file on a memory file system, and the errors readers raise on
// bad input are their normal answer, not a finding.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tb::fuzz {

// The process's folder: $TRAILBOOK_FUZZ_TMP, else one in /dev/shm when there
// is one so that no disk is touched. Never destroyed: the cleanup at exit still needs it.
inline const std::filesystem::path& InputFolder() {
    static const std::filesystem::path* dir = new std::filesystem::path([] {
        if (const char* chosen = std::getenv("TRAILBOOK_FUZZ_TMP")) {
            std::filesystem::create_directories(chosen);
            return std::filesystem::path(chosen);
        }
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path d = base / ("trailbook-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }());
    return *dir;
}

// One file per process and extension, rewritten for every input.
inline std::string InputFile(const std::string& extension) {
    return (InputFolder() / ("input" + extension)).string();
}

inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& extension) {
    const std::string path = InputFile(extension);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();  // the harness itself is broken
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

// Removes the process's folder at exit.
struct InputFolderCleanup {
    ~InputFolderCleanup() {
        std::error_code ec;
        std::filesystem::remove_all(InputFolder(), ec);
    }
};

}  // namespace tb::fuzz
