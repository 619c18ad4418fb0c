// Runs the GPS converter program and reports its failures.
#pragma once

#include <string>

#include "platform/ui.h"

namespace tb {

// The converter's program name for a format. One build serves every format
// here, "garmin" included.
std::string ConverterProgramName(const std::string& format);

// Runs the converter with `arguments` (a command-line text; double quotes group
// blanks) in the program folder, found there first and then on $PATH. Waits in
// 10 ms slices letting UI events run. A cancel request from the UI ends the
// converter and counts as a failed exchange. `quiet` suppresses every box.
bool RunConverter(UserInterface& ui, const std::string& format, const std::string& arguments, bool quiet);

}  // namespace tb
