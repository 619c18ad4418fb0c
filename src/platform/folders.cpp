/*
 * Works out the program's folders from environment variables, the XDG user-dirs file and the
 * executable's own path under /proc, falling back to fixed places under HOME or /tmp. Most results
 * pass through WithSlash, so callers can append a name directly; JoinPath does the same for
 * folders given without the slash. ProgramFolder is found by probing for a marker file, and
 * UserDataFolder creates its folder on each call.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tb {
namespace {

// An empty folder comes out as "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An unset variable and an empty one both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string HomeFolder() {
    return EnvOr("HOME", "/tmp");
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/..." or absolute).
std::string XdgDocumentsDir() {
    std::string config = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // Quotes are removed only when they enclose the whole value; a leading "$HOME" is then
        // expanded, so "$HOME/Docs" with HOME=/home/u gives /home/u/Docs.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
        // A relative result is skipped and the search goes on through later lines; if none is
        // found the result is empty.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

// A data folder is recognised by the marker file copied with the data.
bool HoldsProgramData(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "trailbook.data", ec);
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return WithSlash(folder) + name;
}

std::string TempFolder() {
    return WithSlash(EnvOr("TMPDIR", "/tmp"));
}

std::string DocumentsFolder() {
    std::string docs = XdgDocumentsDir();
    if (docs.empty()) {
        docs = HomeFolder() + "/Documents";
        std::error_code ec;
        if (!fs::is_directory(docs, ec)) docs = HomeFolder();
    }
    return WithSlash(docs);
}

std::string SystemFolder() {
    return {};
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the working folder is used instead.
    if (ec) return WithSlash(fs::current_path(ec).string());
    return WithSlash(exe.parent_path().string());
}

std::string ProgramFolder() {
    if (const char* forced = std::getenv("TRAILBOOK_PROGRAM_FOLDER"); forced && *forced) {
        return WithSlash(forced);
    }
    // ExecutableFolder ends with "/", so parent_path only strips that slash and exeDir is the
    // executable's folder itself.
    const fs::path exeDir = fs::path(ExecutableFolder()).parent_path();
    // The build tree and a relocated copy keep data beside the executable; an
    // installed prefix keeps it in share/trailbook.
    for (const fs::path& candidate : {exeDir, exeDir.parent_path() / "share" / "trailbook"}) {
        if (HoldsProgramData(candidate)) return WithSlash(candidate.lexically_normal().string());
    }
    // With no marker file found, the executable's folder is the answer.
    return WithSlash(exeDir.string());
}

std::string UserDataFolder() {
    std::string config = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
    std::string folder = WithSlash(config) + "Hillcrest/";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure surfaces when the settings are written
    return folder;
}

std::string RecoveryFolder() {
    // XDG: a relative value is to be ignored.
    std::string state = EnvOr("XDG_STATE_HOME", "");
    if (state.empty() || state.front() != '/') state = HomeFolder() + "/.local/state";
    return WithSlash(state) + "trailbook/";
}

std::string SettingsFilePath() {
    return UserDataFolder() + "trailbook.ini";
}

std::string PreviewPagePath() {
    return TempFolder() + "GoogleMapsPreview.html";
}

std::string PreviewTemplatePath() {
    return ProgramFolder() + "googlemaps.tpl";
}

}  // namespace tb
