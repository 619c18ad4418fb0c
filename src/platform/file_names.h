// Names of files and folders as plain text: the pieces every reader, writer
// and command takes apart the same way ("/" and "\" both separate).
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The extension with its dot, in lower case ("" when there is none).
std::string LowerExtension(std::string_view path);
// The file name without folder.
std::string FileNameOnly(std::string_view path);
// The folder without trailing separator ("" for a bare name, "/" for the root).
std::string FolderOf(std::string_view path);
// The path with its extension replaced (newExtension with its dot).
std::string ChangeExtension(std::string_view path, std::string_view newExtension);
// A regular file is there (not a folder, FIFO or device).
bool FileExists(const std::string& path);

}  // namespace tb
