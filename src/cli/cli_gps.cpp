// trailbook-cli download / upload: exchange with a GPS receiver through the
// converter or its mass-storage folders, as the GPS tab does.
#include <cstdio>
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "gps/document_files.h"
#include "platform/folders.h"
#include "platform/serial_ports.h"

namespace tb::cli {
namespace {

struct GpsOptions {
    // Stays -1 until the --device callback runs; because --device is required, it is set before
    // any command runs.
    int device = -1;
    std::string port;
    bool havePort = false;
    std::string drive;
    bool haveDrive = false;
    // A bit mask of kDataWaypoints, kDataRoutes and kDataTracks.
    int kinds = kDataAll;
    std::string output;
    bool reduce = false;
    bool erase = false;
    std::vector<std::string> files;
};

bool ParseKinds(const std::string& text, int& kinds) {
    // Letters may repeat or come in any order: "wt" gives waypoints and tracks. Empty text gives 0
    // and still returns true. An unknown letter returns false and leaves the bits read so far.
    kinds = 0;
    for (char c : text) {
        if (c == 'w') {
            kinds |= kDataWaypoints;
        } else if (c == 'r') {
            kinds |= kDataRoutes;
        } else if (c == 't') {
            kinds |= kDataTracks;
        } else {
            return false;
        }
    }
    return true;
}

// The options both directions share; the rest belong to one of them.
void AddGpsOptions(CLI::App& command, GpsOptions& o) {
    command
        .add_option_function<std::string>(
            "--device",
            [&o](const std::string& text) {
                std::int32_t n = -1;
                // Runs only after the validator below has accepted the text.
                TryParseInteger(text, n);
                o.device = n;
            },
            "the receiver's number in the device catalogue, as in the GPS tab's list (from 0)")
        ->required()
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                std::int32_t n = -1;
                if (TryParseInteger(text, n) && FindGpsModel(n)) return {};
                // Lists the range from 0 to one less than the catalogue size.
                return "no such device: " + text + " (0 to " + std::to_string(DeviceCount() - 1) + ")";
            },
            ""));
    auto* port =
        command.add_option("--port", o.port, "serial port: 1 to 20 or a device path")->type_name("P");
    command.add_option("--drive", o.drive, "the receiver's mass-storage folder")
        ->type_name("PATH")
        ->excludes(port);
    command
        .add_option_function<std::string>(
            "--kinds", [&o](const std::string& text) { ParseKinds(text, o.kinds); },
            "which kinds to exchange: the letters w (waypoints), r (routes) and t (tracks); default all")
        ->type_name("wrt")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int kinds = 0;
                return ParseKinds(text, kinds) ? std::string() : "takes the letters w, r and t";
            },
            ""));
}

// What the parser cannot see: a serial device needs a port.
bool CheckGpsOptions(const std::string& command, GpsOptions& o) {
    o.havePort = !o.port.empty();
    o.haveDrive = !o.drive.empty();
    // Relies on the validator of the required --device having found this number.
    const TGpsModel& model = *FindGpsModel(o.device);
    // A serial model with --drive alone is refused too, since only the port is checked.
    if (model.ConnectionKind == kConnectionSerial && !o.havePort) {
        UsageError(command, "this device needs --port (1 to 20 or a device path)");
        return false;
    }
    return true;
}

// Port numbers name the fixed serial devices; any other text is passed on.
std::string PortText(const TGpsModel& model, const GpsOptions& o) {
    if (o.havePort) {
        std::int32_t n = 0;
        // "3" names the third fixed serial device; "/dev/ttyUSB0", or a number outside 1 to
        // kSerialPortCount such as "25", is passed on as written.
        if (TryParseInteger(o.port, n) && n >= 1 && n <= kSerialPortCount) return SerialPortDevice(n);
        return o.port;
    }
    // Without --port, the converter's default argument for the model's connection kind is used.
    return ConverterPortArgument(model.ConnectionKind, 0);
}

void PrintCounts(const TourDocument& document) {
    std::printf("waypoints=%d routes=%d tracks=%zu\n", document.Waypoints.Count(), document.Routes.Count(),
                document.Tracks.Count());
}

int RunDownload(GpsOptions& o, TerminalUserInterface& ui) {
    if (!CheckGpsOptions("download", o)) return kUsage;
    const FileFormat* format = nullptr;
    // The output's format is checked before the receiver is contacted, so a bad name fails with
    // kUsage and the device is left untouched.
    if (!o.output.empty()) {
        format = FindFileFormat(LowerExtension(o.output));
        if (!format || !format->write)
            return UsageError("download", "cannot write files of this kind: " + FileNameOnly(o.output));
    }
    TourDocument document;
    AppSettings settings;
    LoadSettings(TourOptions{}, document, settings);
    // Presets the interface's answer to Yes, so a question asked during the download is answered
    // without a prompt.
    if (o.erase) ui.PresetAnswer(Answer::Yes);
    const TGpsModel& model = *FindGpsModel(o.device);
    DocumentTransferFiles files(document, ui, settings.CreateThumbnail);
    GpsTransfer transfer{ui, files, TempFolder()};
    if (!DownloadCommand(transfer, model, PortText(model, o), o.drive, o.kinds)) return kFailed;
    PrintCounts(document);
    // Without -o, the download only prints the counts.
    if (!format) return kOk;
    FormatContext context{document, settings, ui, false};
    ExportItems items;
    CheckedItems(document, items);
    return format->write(context, o.output, items, false) ? kOk : kFailed;
}

int RunUpload(GpsOptions& o, TerminalUserInterface& ui) {
    if (!CheckGpsOptions("upload", o)) return kUsage;
    TourDocument document;
    AppSettings settings;
    LoadSettings(TourOptions{}, document, settings);
    const TGpsModel& model = *FindGpsModel(o.device);
    // Nothing goes to the receiver unless every file was read.
    FormatContext context{document, settings, ui, false};
    // Any file that fails to import stops the upload before the receiver is contacted.
    if (ImportPaths(context, o.files) > 0) return kFailed;
    const UploadLists lists = CheckedUploadLists(document, o.kinds);
    DocumentTransferFiles files(document, ui);
    // lists is a local that lives until UploadCommand returns, which covers every use of it by
    // files here.
    files.SetUpload(&lists);
    GpsTransfer transfer{ui, files, TempFolder()};
    return UploadCommand(transfer, model, PortText(model, o), o.drive, o.reduce) ? kOk : kFailed;
}

const CliRegistration kDownload{
    {"download", "read waypoints, routes and tracks from a GPS receiver", [](CLI::App& command) -> CliRun {
         auto o = std::make_shared<GpsOptions>();
         AddGpsOptions(command, *o);
         command.add_flag("--erase", o->erase,
                          "erase the log on the receiver after reading it (where the device offers it)");
         command
             .add_option("-o,--output", o->output, "also write what was read to this file, by its extension")
             ->type_name("OUT");
         return [o](TerminalUserInterface& ui) { return RunDownload(*o, ui); };
     }}};
const CliRegistration kUpload{
    {"upload", "send the files' waypoints, routes and tracks to a GPS receiver",
     [](CLI::App& command) -> CliRun {
         auto o = std::make_shared<GpsOptions>();
         AddGpsOptions(command, *o);
         // Only upload offers --reduce; download writes what it read unchanged.
         command.add_flag("--reduce", o->reduce, "thin the tracks to what the receiver holds");
         command.add_option("FILE", o->files, "the files to send (read as info does)")
             ->required()
             ->type_name("FILE");
         return [o](TerminalUserInterface& ui) { return RunUpload(*o, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
