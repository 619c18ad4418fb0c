/*
 * Finds the converter program, starts it in the program folder with the argument text split into
 * words, and waits for it while the UI keeps running. Each outcome becomes true or a reported
 * false. The fail lambda is the one place that honours quiet, so every failure path returns false
 * whether or not a box is shown.
 */
#include "gps/converter.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/i18n.h"

namespace tb {

std::string ConverterProgramName(const std::string&) {
    return "gpsbabel";
}

bool RunConverter(UserInterface& ui, const std::string& format, const std::string& arguments, bool quiet) {
    const std::string name = ConverterProgramName(format);
    const std::string folder = ProgramFolder();
    auto fail = [&](const std::string& message) {
        if (!quiet) ui.ShowErrorBox(message);
        return false;
    };

    ProcessRequest request;
    request.program = FindProgram(name, folder);
    if (request.program.empty()) return fail(Format(Tr("{1}が見つかりません。"), {name}));
    request.args = SplitCommandLine(arguments);
    request.workingFolder = folder;

    ChildProcess child;
    if (!child.Start(request)) return fail(Format(Tr("{1}が起動できませんでした。"), {name}));
    // The callback handles UI events on each 10 ms slice and returns false once the user asks to
    // cancel, which ends the wait with a Cancelled status.
    const ProcessResult result = child.Wait(10, [&ui] {
        ui.ProcessEvents();
        return !ui.CancelRequested();
    });
    switch (result.status) {
        case ProcessStatus::Exited:
            // Only a zero exit code counts as success; a nonzero code is reported the same way as
            // a cancel.
            return result.exitCode == 0 ? true : fail(Tr("GPSとの通信ができません。"));
        case ProcessStatus::Cancelled:
            return fail(Tr("GPSとの通信ができません。"));
        case ProcessStatus::ExitCodeUnknown:
        case ProcessStatus::NotStarted:
            break;
    }
    return fail(Tr("終了コードの取得に失敗しました。"));
}

}  // namespace tb
