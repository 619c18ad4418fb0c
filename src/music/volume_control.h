// "音量調整...": starts the desktop's mixer.
#pragma once

#include <string>
#include <vector>

#include "platform/ui.h"

namespace tb {

extern const char* const kNoVolumeControlMessage;

// The command line of the first mixer installed in one of the folders of
// searchPath (a PATH value), or an empty list.
std::vector<std::string> FindVolumeControlProgram(const std::string& searchPath);

// Starts the mixer detached from us; tells the user when there is none.
// searchPath: empty means the PATH of the environment.
bool OpenVolumeControl(UserInterface& ui, const std::string& searchPath = {});

}  // namespace tb
