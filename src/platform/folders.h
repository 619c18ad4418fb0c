// The well-known folders of the program. Folder values end with "/".
#pragma once

#include <string>

namespace tb {

std::string TempFolder();       // $TMPDIR or /tmp
std::string DocumentsFolder();  // the XDG documents folder
std::string SystemFolder();     // no such folder on this platform: empty
// The folder that holds the shipped data files (templates, map pages, marker
// image) and helper programs. TRAILBOOK_PROGRAM_FOLDER overrides it.
std::string ProgramFolder();
std::string UserDataFolder();
// XDG state home + "/trailbook/" (not created): the recovery files of unsaved tours.
std::string RecoveryFolder();  // XDG config home + "/Hillcrest/", created when missing
std::string SettingsFilePath();
std::string PreviewPagePath();
std::string PreviewTemplatePath();

// The folder of the running executable (symbolic links resolved).
std::string ExecutableFolder();

// Joins a folder (with or without trailing "/") and a name.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace tb
