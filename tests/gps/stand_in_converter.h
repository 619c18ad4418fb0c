// A program folder holding a stand-in converter script. Each run appends its
// working folder and arguments to calls.txt; the file "mode" chooses what it
// does: "ok", "fail" (exit 1), "hang", "write" (copies answer.gpx to the -F
// file) or "port" (answers only on the -f port named in the file "port").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tb::test {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class StandInConverter {
  public:
    explicit StandInConverter(const std::string& mode = "ok")
        : env_("TRAILBOOK_PROGRAM_FOLDER", dir_.path().string()) {
        const std::string script = dir_.File("gpsbabel");
        WriteFileBytes(script,
                       "#!/bin/sh\n"
                       "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                       "{ printf '%s|' \"$(pwd)\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; }"
                       " >> \"$here/calls.txt\"\n"
                       "out=''; port=''; prev=''\n"
                       "for a in \"$@\"; do\n"
                       "  [ \"$prev\" = -F ] && out=$a\n"
                       "  [ \"$prev\" = -f ] && port=$a\n"
                       "  prev=$a\n"
                       "done\n"
                       "case $(cat \"$here/mode\") in\n"
                       "  fail) exit 1 ;;\n"
                       "  hang) exec sleep 600 ;;\n"
                       "  write) cp \"$here/answer.gpx\" \"$out\"; exit 0 ;;\n"
                       "  port) if [ \"$port\" = \"$(cat \"$here/port\")\" ]; then exit 0; fi\n"
                       "        if [ -n \"$out\" ]; then echo partial > \"$out\"; fi; exit 1 ;;\n"
                       "esac\n"
                       "exit 0\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SetMode(mode);
    }
    void SetMode(const std::string& mode) { WriteFileBytes(dir_.File("mode"), mode + "\n"); }
    void SetAnswer(const std::string& gpx) { WriteFileBytes(dir_.File("answer.gpx"), gpx); }
    void SetPort(const std::string& port) { WriteFileBytes(dir_.File("port"), port + "\n"); }
    std::string Folder() const { return dir_.path().string(); }

    // One entry per run: "[arg][arg]...", the working folder checked separately.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        if (!std::filesystem::exists(dir_.File("calls.txt"))) return calls;
        std::istringstream in(ReadFileBytes(dir_.File("calls.txt")));
        std::string line;
        while (std::getline(in, line))
            calls.push_back(line.substr(line.find('|') + 1));
        return calls;
    }
    std::vector<std::string> WorkingFolders() const {
        std::vector<std::string> folders;
        if (!std::filesystem::exists(dir_.File("calls.txt"))) return folders;
        std::istringstream in(ReadFileBytes(dir_.File("calls.txt")));
        std::string line;
        while (std::getline(in, line))
            folders.push_back(line.substr(0, line.find('|')));
        return folders;
    }

  private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace tb::test
