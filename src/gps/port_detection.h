// Finds the serial port a receiver answers on by trying the converter on every
// port number in turn.
#pragma once

#include <functional>
#include <string>

#include "gps/device_catalogue.h"
#include "platform/ui.h"

namespace tb {

class SerialPortSearch {
  public:
    // 0 until a port answers, then 1 to 20; kept until the next search starts.
    int FoundPort() const { return foundPort_; }

    static std::string ProbeFilePath(const std::string& workFolder);
    static std::string DeviceLine(const TGpsModel& model);
    // The converter arguments that probe port `number`.
    static std::string ProbeArguments(const TGpsModel& model, int number, const std::string& probeFile);

    // Tries ports 1 to 20 quietly until one answers. `showMessage` receives the
    // dialog's message line; progress goes to the UI's bar (0 to 20). A cancel
    // request ends the running attempt and the search.
    int Run(UserInterface& ui, const TGpsModel& model, const std::string& workFolder,
            const std::function<void(const std::string&)>& showMessage);

  private:
    int foundPort_ = 0;
};

}  // namespace tb
