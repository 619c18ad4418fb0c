/*
 * Registers or unregisters the tour document type for the current user by writing XDG files under
 * the data and config homes. FileAssociationPaths::FromSystem resolves the folders from the
 * environment. The text builders produce the MIME package, the desktop entry and the mimeapps.list
 * content. SetFileAssociation writes or removes those files and then runs the desktop's cache
 * tools through Run. Writes go through WriteText, and their results are ignored; only the results
 * of removals decide how far unregistering goes.
 */
#include "shell/file_association.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {
namespace fs = std::filesystem;

namespace {

// Only an absolute value counts: an unset, empty or relative variable gives the fallback, e.g.
// XDG_DATA_HOME="share" yields home + "/.local/share".
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

// Reads the whole file unchanged; false only when it cannot be opened, and then text is left as it
// was.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Missing parent folders are created first; an error there is not reported here, so the result is
// only WriteFileAtomically's.
bool WriteText(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return WriteFileAtomically(path, text);
}

// Does nothing when commands.run is false or FindProgram finds no such program; the process result
// is not looked at.
void Run(const AssociationCommands& commands, const std::string& program, std::vector<std::string> args) {
    if (!commands.run) return;
    const std::string found = FindProgram(program, {});
    if (found.empty()) return;
    ProcessRequest request;
    request.program = found;
    request.args = std::move(args);
    // The cache tools take well under a second; a hung one must not hang the window.
    const auto started = std::chrono::steady_clock::now();
    // The callback keeps answering true only while less than 20 seconds have passed since the
    // start.
    RunProcess(request, 10,
               [&] { return std::chrono::steady_clock::now() - started < std::chrono::seconds(20); });
}

// Both tools are given the folders under dataHome that SetFileAssociation writes into.
void RefreshCaches(const FileAssociationPaths& paths, const AssociationCommands& commands) {
    Run(commands, "update-mime-database", {paths.dataHome + "/mime"});
    Run(commands, "update-desktop-database", {paths.dataHome + "/applications"});
}

// The whole line is matched exactly when removing, so a hand-edited default for the type, or one
// with spaces, stays as it is.
constexpr const char* kDefaultLine = "application/x-trailbook=trailbook.desktop";

}  // namespace

// HOME gets the same absolute-path test, falling back to /tmp; e.g. HOME=/home/u with no XDG
// variables gives /home/u/.local/share and /home/u/.config.
FileAssociationPaths FileAssociationPaths::FromSystem(const std::string& programPath,
                                                      const std::string& programFolder) {
    const std::string home = EnvOr("HOME", "/tmp");
    FileAssociationPaths p;
    p.dataHome = EnvOr("XDG_DATA_HOME", home + "/.local/share");
    p.configHome = EnvOr("XDG_CONFIG_HOME", home + "/.config");
    p.programPath = programPath;
    p.iconSource = JoinPath(programFolder, "trailbook_document.svg");
    return p;
}

// The file paths are plain concatenations onto dataHome or configHome, with no normalisation of a
// trailing slash.
std::string FileAssociationPaths::MimePackageFile() const {
    return dataHome + "/mime/packages/trailbook.xml";
}
std::string FileAssociationPaths::IconFile() const {
    return dataHome + "/icons/hicolor/scalable/mimetypes/application-x-trailbook.svg";
}
std::string FileAssociationPaths::DesktopFile() const {
    return dataHome + "/applications/" + kDesktopFileName;
}
std::string FileAssociationPaths::MimeAppsFile() const {
    return configHome + "/mimeapps.list";
}

// The icon name equals IconFile's file name without ".svg", which is how an icon theme finds it;
// both magic strings must match, the second being nested in the first.
std::string TourMimePackageXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-trailbook\">\n"
           "    <comment>トレイルブックファイル</comment>\n"
           "    <icon name=\"application-x-trailbook\"/>\n"
           "    <glob pattern=\"*.tbk\"/>\n"
           "    <magic priority=\"60\">\n"
           "      <match type=\"string\" offset=\"0\" value=\"VRSN\">\n"
           "        <match type=\"string\" offset=\"12\" value=\"TRAILBOOK\"/>\n"
           "      </match>\n"
           "    </magic>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// exec goes in unquoted, so callers pass it already quoted or as a bare name; " %f" lets the
// desktop hand over one file.
std::string DesktopEntry(const std::string& exec, const std::string& icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=トレイルブック\n"
           "Name[en]=TrailBook\n"
           "GenericName=GPS tour book\n"
           "GenericName[ja]=GPSツアーブック\n"
           "Comment=Record, edit and publish outings with a GPS receiver\n"
           "Comment[ja]=GPSで記録したツアーを編集し、地図ページとして公開します\n"
           "Exec=" +
           exec +
           " %f\n"
           "Icon=" +
           icon +
           "\n"
           "MimeType=application/x-trailbook;\n"
           "Categories=Education;Geography;Maps;\n"
           "Keywords=GPS;GPX;track;map;hiking;\n"
           "Terminal=false\n";
}

std::string TourDesktopEntry(const std::string& programPath) {
    // Exec quoting of the desktop entry specification: the path in double
    // quotes with ", `, $ and \ escaped by a backslash.
    std::string quoted = "\"";
    for (char ch : programPath) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    quoted += '"';
    // A "%" in the path would start a field code; it is doubled.
    std::string exec;
    for (char ch : quoted) {
        exec += ch;
        if (ch == '%') exec += '%';
    }
    // E.g. /opt/a$b/50%/tb becomes "/opt/a\$b/50%%/tb", quotes included: backslash escaping first,
    // then percent doubling, which the backslashes do not affect.
    return DesktopEntry(exec, "application-x-trailbook");
}

std::string InstalledDesktopEntry() {
    return DesktopEntry("trailbook", "trailbook");
}

// Any existing copies of the line are removed first, so repeating the call never duplicates it.
// The line then goes directly under the first header that matches exactly. Without such a header a
// new section is appended; e.g. empty text gives the header line followed by the default line.
std::string MimeAppsWithDefault(const std::string& text) {
    std::string without = MimeAppsWithoutDefault(text);
    std::istringstream in(without);
    std::string line;
    std::string out;
    bool inserted = false;
    while (std::getline(in, line)) {
        out += line + "\n";
        if (!inserted && line == "[Default Applications]") {
            out += std::string(kDefaultLine) + "\n";
            inserted = true;
        }
    }
    if (!inserted) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "[Default Applications]\n" + std::string(kDefaultLine) + "\n";
    }
    return out;
}

// Every kept line is written back with "\n", so a last line without one gains it.
std::string MimeAppsWithoutDefault(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        if (line == kDefaultLine) continue;
        out += line + "\n";
    }
    return out;
}

// mimeapps.list is read before either branch; a missing file leaves mimeApps empty.
void SetFileAssociation(bool on, const FileAssociationPaths& paths, UserInterface& ui,
                        const AssociationCommands& commands) {
    std::error_code ec;
    std::string mimeApps;
    const bool hadMimeApps = ReadText(paths.MimeAppsFile(), mimeApps);
    if (on) {
        // The icon is copied only when the source beside the program can be read. The success
        // message below is shown whatever the writes returned.
        WriteText(paths.MimePackageFile(), TourMimePackageXml());
        std::string icon;
        if (ReadText(paths.iconSource, icon)) WriteText(paths.IconFile(), icon);
        WriteText(paths.DesktopFile(), TourDesktopEntry(paths.programPath));
        RefreshCaches(paths, commands);
        // xdg-mime writes the default where the desktop looks for it; without
        // the tool the line goes into the user's mimeapps.list directly.
        if (commands.run && !FindProgram("xdg-mime", {}).empty()) {
            Run(commands, "xdg-mime", {"default", kDesktopFileName, kTourMimeType});
        } else {
            // Uses the text read at the start, so a missing mimeapps.list is created holding just
            // the new section.
            WriteText(paths.MimeAppsFile(), MimeAppsWithDefault(mimeApps));
        }
        ui.ShowInfoBox(Tr(".tbkファイルにトレイルブックを関連付けしました。"));
        return;
    }
    // fs::remove is false when there was nothing to remove. The package is removed only after the
    // desktop entry was. If either was absent, the function returns without a message, leaving the
    // icon and mimeapps.list untouched.
    const bool desktopRemoved = fs::remove(paths.DesktopFile(), ec);
    const bool packageRemoved = desktopRemoved && fs::remove(paths.MimePackageFile(), ec);
    if (!packageRemoved) return;
    fs::remove(paths.IconFile(), ec);
    // The file is rewritten only when the text differs. That is the case when the line was there,
    // and also when the last line lacked a newline.
    if (hadMimeApps) {
        const std::string rest = MimeAppsWithoutDefault(mimeApps);
        if (rest != mimeApps) WriteText(paths.MimeAppsFile(), rest);
    }
    RefreshCaches(paths, commands);
    ui.ShowInfoBox(Tr(".tbkファイルへの関連付けを解除しました。"));
}

}  // namespace tb
