/*
 * Searches serial ports 1 to kSerialPortCount for a receiver by running the converter quietly
 * against each port, and stops at the first run that succeeds. Run keeps the progress bar, the
 * message line and the found port in step, and removes the probe file once the search ends. The
 * static helpers build the probe file's path, the confirmation line and the converter arguments
 * that Run uses.
 */
#include "gps/port_detection.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "gps/converter.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/serial_ports.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Pauses while the UI keeps running.
void Pause(UserInterface& ui, int milliseconds) {
    // Sleeping in 10 ms steps and handling events between steps keeps the window responsive; the
    // pause can run up to one step past the requested time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        ui.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string SerialPortSearch::ProbeFilePath(const std::string& workFolder) {
    return JoinPath(workFolder, "gps_detect.gpx");
}

std::string SerialPortSearch::DeviceLine(const TGpsModel& model) {
    return Format(Tr("現在の機種名は {1} です。間違いありませんか？"), {Tr(model.DisplayName.c_str())});
}

std::string SerialPortSearch::ProbeArguments(const TGpsModel& model, int number,
                                             const std::string& probeFile) {
    const std::string port = QuoteArgument(SerialPortDevice(number));
    // Receivers probed by identify are only asked to answer. The others are asked to read tracks
    // into the probe file, which the search deletes afterwards.
    if (model.ProbeByIdentify) return "-i " + model.ConverterFormat + " -f " + port;
    return "-t -i " + model.ConverterFormat + " -f " + port + " -o gpx -F \"" + probeFile + "\"";
}

int SerialPortSearch::Run(UserInterface& ui, const TGpsModel& model, const std::string& workFolder,
                          const std::function<void(const std::string&)>& showMessage) {
    auto message = [&](const std::string& text) {
        if (showMessage) showMessage(text);
    };
    const std::string probeFile = ProbeFilePath(workFolder);
    ui.SetProgressRange(0, kSerialPortCount);
    message(Tr("GPSを検出しています。終了するまでGPSを操作しないで下さい。"));
    {
        BusyCursor busy(ui);
        // Reset before the loop so that a search finding nothing returns 0 rather than an earlier
        // result.
        foundPort_ = 0;
        ui.SetProgressPosition(0);
        for (int n = 1; n <= kSerialPortCount; ++n) {
            const bool answered =
                RunConverter(ui, model.ConverterFormat, ProbeArguments(model, n, probeFile), true);
            ui.SetProgressPosition(n);
            if (answered) {
                foundPort_ = n;
                message(Tr("GPSが検出されました。[OK]ボタンをクリックして下さい。"));
                break;
            }
            // The cancel check after each attempt stops the whole search, not only the converter
            // run that was going on.
            if (ui.CancelRequested()) break;
            Pause(ui, 100);
        }
        std::error_code ec;
        // Errors are ignored, including the case where no probe run ever created the file.
        std::filesystem::remove(probeFile, ec);
        Pause(ui, 200);
        ui.SetProgressPosition(0);
    }
    // The message is left for the failed case only; a found port already got its own message
    // inside the loop.
    if (foundPort_ == 0) message(Tr("GPSは検出されませんでした。もう一度GPSの接続を確認して下さい。"));
    return foundPort_;
}

}  // namespace tb
