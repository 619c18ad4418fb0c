// ".tbkファイルに関連付ける": the tour document type for the current user, as
// an XDG MIME type with its icon and a desktop entry that opens it here.
#pragma once

#include <string>
#include <vector>

namespace tb {

class UserInterface;

inline constexpr const char* kTourMimeType = "application/x-trailbook";
inline constexpr const char* kDesktopFileName = "trailbook.desktop";

struct FileAssociationPaths {
    std::string dataHome;     // $XDG_DATA_HOME, or ~/.local/share
    std::string configHome;   // $XDG_CONFIG_HOME, or ~/.config (mimeapps.list)
    std::string programPath;  // the running program
    std::string iconSource;   // the document icon beside the program (SVG)

    static FileAssociationPaths FromSystem(const std::string& programPath, const std::string& programFolder);

    std::string MimePackageFile() const;  // mime/packages/trailbook.xml
    std::string IconFile() const;         // icons/hicolor/scalable/mimetypes/application-x-trailbook.svg
    std::string DesktopFile() const;      // applications/trailbook.desktop
    std::string MimeAppsFile() const;     // mimeapps.list
};

// The MIME package: glob *.tbk, magic "VRSN" at 0 and "TRAILBOOK" at 12.
std::string TourMimePackageXml();
// The desktop entry that opens one file with the program: the one the
// association writes for the running program (its path, the document icon)
// and the one installed with the program (found on PATH, the program icon).
std::string DesktopEntry(const std::string& exec, const std::string& icon);
std::string TourDesktopEntry(const std::string& programPath);
std::string InstalledDesktopEntry();

// mimeapps.list text with the default for the tour type added / removed;
// other lines stay as they are.
std::string MimeAppsWithDefault(const std::string& text);
std::string MimeAppsWithoutDefault(const std::string& text);

// The desktop's cache programs; absent ones are passed over.
struct AssociationCommands {
    bool run = true;  // false in tests: only the files change
};

// On: writes the three files and the default, refreshes the caches and
// shows ".tbkファイルにトレイルブックを関連付けしました。" (whatever a refresh
// reported). Off: removes exactly those; only when both the MIME package and
// the desktop entry were there and are gone, refreshes and shows
// ".tbkファイルへの関連付けを解除しました。".
void SetFileAssociation(bool on, const FileAssociationPaths& paths, UserInterface& ui,
                        const AssociationCommands& commands = {});

}  // namespace tb
