// The commands that draw and send web pages. They need Cairo, Pango and
// libcurl, which with their own dependencies take some 11 MB of memory and
// most of the start-up time of a program that loads them. trailbook-cli
// leaves those libraries out and hands these commands, with the same
// arguments, to its companion program trailbook-cli-pages (in pages/), which
// is the whole command line with them; everything else stays lighter.
#pragma once

#include <string>
#include <vector>

namespace tb::cli {

inline constexpr const char* kPagesProgram = "trailbook-cli-pages";

inline constexpr const char* kPublishName = "publish";
inline constexpr const char* kPublishDescription =
    "read files and write the web page of their items, with its companion folder PAGE_files (map script, "
    "style sheet, profiles, photos)";
inline constexpr const char* kProfileName = "profile";
inline constexpr const char* kProfileDescription =
    "draw the elevation profile image of a track as the web page does";

// Replaces this process by the companion program run with args (without the
// program name). Returns only when it cannot be run, after saying why.
int RunPagesProgram(const std::vector<std::string>& args);

}  // namespace tb::cli
