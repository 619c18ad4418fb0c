// trailbook-cli download / upload: exchange with a GPS receiver through the
// converter or its mass-storage folders, as the GPS tab does.
#include <cstdio>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "gps/document_files.h"
#include "platform/folders.h"
#include "platform/serial_ports.h"

namespace tb::cli {
namespace {

struct GpsOptions {
    int device = -1;
    std::string port;
    bool havePort = false;
    std::string drive;
    bool haveDrive = false;
    int kinds = kDataAll;
    std::string output;
    bool reduce = false;
    bool erase = false;
    std::vector<std::string> files;
};

bool ParseKinds(const std::string& text, int& kinds) {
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

bool ParseGpsOptions(const std::vector<std::string>& args, const std::string& command, bool upload,
                     GpsOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                UsageError(command, a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (a == "--device") {
            std::int32_t n = -1;
            if (!value(text)) return false;
            if (!TryParseInteger(text, n) || !FindGpsModel(n)) {
                UsageError(command, "--device: no such device: " + text + " (0 to " +
                                        std::to_string(DeviceCount() - 1) + ")");
                return false;
            }
            o.device = n;
        } else if (a == "--port") {
            if (!value(o.port)) return false;
            o.havePort = true;
        } else if (a == "--drive") {
            if (!value(o.drive)) return false;
            o.haveDrive = true;
        } else if (a == "--kinds") {
            if (!value(text)) return false;
            if (!ParseKinds(text, o.kinds)) {
                UsageError(command, "--kinds takes the letters w, r and t");
                return false;
            }
        } else if (a == "--erase" && !upload) {
            o.erase = true;
        } else if ((a == "-o" || a == "--output") && !upload) {
            if (!value(o.output)) return false;
        } else if (a == "--reduce" && upload) {
            o.reduce = true;
        } else if (a.size() > 1 && a[0] == '-') {
            UsageError(command, "unknown option " + a);
            return false;
        } else if (upload) {
            o.files.push_back(a);
        } else {
            UsageError(command, "unexpected argument " + a);
            return false;
        }
    }
    if (o.device < 0) return UsageError(command, "no device (--device N)"), false;
    if (o.havePort && o.haveDrive) return UsageError(command, "--port and --drive exclude each other"), false;
    if (upload && o.files.empty()) return UsageError(command, "no input file"), false;
    const TGpsModel& model = *FindGpsModel(o.device);
    if (model.ConnectionKind == kConnectionSerial && !o.havePort)
        return UsageError(command, "this device needs --port (1 to 20 or a device path)"), false;
    return true;
}

// Port numbers name the fixed serial devices; any other text is passed on.
std::string PortText(const TGpsModel& model, const GpsOptions& o) {
    if (o.havePort) {
        std::int32_t n = 0;
        if (TryParseInteger(o.port, n) && n >= 1 && n <= kSerialPortCount) return SerialPortDevice(n);
        return o.port;
    }
    return ConverterPortArgument(model.ConnectionKind, 0);
}

void PrintCounts(const TourDocument& document) {
    std::printf("waypoints=%d routes=%d tracks=%zu\n", document.Waypoints.Count(), document.Routes.Count(),
                document.Tracks.Count());
}

int RunDownload(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    GpsOptions o;
    if (!ParseGpsOptions(args, "download", false, o)) return kUsage;
    const FileFormat* format = nullptr;
    if (!o.output.empty()) {
        format = FindFileFormat(LowerExtension(o.output));
        if (!format || !format->write)
            return UsageError("download", "cannot write files of this kind: " + FileNameOnly(o.output));
    }
    TourDocument document;
    AppSettings settings;
    LoadSettings(TourOptions{}, document, settings);
    if (o.erase) ui.PresetAnswer(Answer::Yes);
    const TGpsModel& model = *FindGpsModel(o.device);
    DocumentTransferFiles files(document, ui, settings.CreateThumbnail);
    GpsTransfer transfer{ui, files, TempFolder()};
    if (!DownloadCommand(transfer, model, PortText(model, o), o.drive, o.kinds)) return kFailed;
    PrintCounts(document);
    if (!format) return kOk;
    FormatContext context{document, settings, ui, false};
    ExportItems items;
    CheckedItems(document, items);
    return format->write(context, o.output, items, false) ? kOk : kFailed;
}

int RunUpload(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    GpsOptions o;
    if (!ParseGpsOptions(args, "upload", true, o)) return kUsage;
    TourDocument document;
    AppSettings settings;
    LoadSettings(TourOptions{}, document, settings);
    const TGpsModel& model = *FindGpsModel(o.device);
    // Nothing goes to the receiver unless every file was read.
    FormatContext context{document, settings, ui, false};
    if (ImportPaths(context, o.files) > 0) return kFailed;
    const UploadLists lists = CheckedUploadLists(document, o.kinds);
    DocumentTransferFiles files(document, ui);
    files.SetUpload(&lists);
    GpsTransfer transfer{ui, files, TempFolder()};
    return UploadCommand(transfer, model, PortText(model, o), o.drive, o.reduce) ? kOk : kFailed;
}

const CliRegistration kDownload{
    {"download",
     "download --device N [--port P | --drive PATH] [--kinds wrt] [--erase] [-o OUT]\n"
     "                          read from a GPS receiver (P: 1 to 20 or a device path)",
     RunDownload}};
const CliRegistration kUpload{
    {"upload",
     "upload --device N [--port P | --drive PATH] [--kinds wrt] [--reduce] FILE...\n"
     "                          send the files' waypoints, routes and tracks to a GPS receiver",
     RunUpload}};

}  // namespace
}  // namespace tb::cli
