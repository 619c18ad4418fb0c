/*
 * Splits paths into name, folder and extension at the last "/" or "\", treating the two alike, and
 * tests through stat whether a regular file exists.
 */
#include "platform/file_names.h"

#include <sys/stat.h>

#include <cctype>

namespace tb {

std::string FileNameOnly(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string LowerExtension(std::string_view path) {
    std::string name = FileNameOnly(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return "";
    // The extension is taken from the name only, so "a.b/c" gives "" and "x.TAR.GZ" gives ".gz".
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string ChangeExtension(std::string_view path, std::string_view newExtension) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    // A dot inside a folder name does not count: "dir.d/file" with ".txt" becomes
    // "dir.d/file.txt", while "a/b.jpg" becomes "a/b.txt".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path) + std::string(newExtension);
    return std::string(path.substr(0, dot)) + std::string(newExtension);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tb
