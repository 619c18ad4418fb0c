// Download from and upload to a GPS receiver: through the converter with a GPX
// work file, or through the GPX folders of a receiver mounted as a drive.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "gps/device_catalogue.h"
#include "platform/ui.h"

namespace tb {

// Data kinds: bit values as in the keep and kind masks of the GPX reader.
enum DataKind { kDataWaypoints = 1, kDataRoutes = 2, kDataTracks = 4, kDataAll = 7 };

enum class GpxReadStatus { Ok, SyntaxError, InputOutputError, OtherError };
struct GpxReadResult {
    GpxReadStatus status = GpxReadStatus::Ok;
    std::string message;  // the reader's own message for errors
};

// What an upload file holds and how it is laid out for the receiver.
enum class DeviceGpxMode { ActiveLog, DeviceFile, DeviceKind };

// The GPX reader and writer bound to one document and one upload selection.
class GpxTransferFiles {
  public:
    virtual ~GpxTransferFiles() = default;
    // Appends the kinds in `kindMask` of the file to the document; lists whose
    // bit is clear in `keepMask` are emptied first. A ".fit" file goes to the
    // FIT reader (its errors are never GPX syntax errors).
    virtual GpxReadResult Read(const std::string& path, int keepMask, int kindMask) = 0;
    // Upload lists that were built (mask), and those of them holding items.
    virtual int UploadKinds() const = 0;
    virtual int FilledUploadKinds() const = 0;
    // Writes the upload lists in `kindMask` (the built ones among them).
    virtual bool Write(const std::string& path, DeviceGpxMode mode, int kindMask, bool reduce) = 0;
};

struct GpsTransfer {
    UserInterface& ui;
    GpxTransferFiles& files;
    std::string workFolder;  // where the converter's work file lives (TempFolder)
    // The window's activity icon and transfer buttons: true when the exchange
    // starts, false when it has ended and before its summary box.
    std::function<void(bool)> activity = {};
};

// Texts of the exchange.
extern const char* const kConnectionChecklist;
extern const char* const kTransferStatusText;

std::string WorkFilePath(const std::string& workFolder);
// "TRAILBOOK" + yyyymmddhhnnss + ".gpx" of a local time.
std::string UploadFileName(const std::tm& localTime);
std::string UploadFileNameNow();
// "-w -r -t " for the kinds in `mask`.
std::string DataOptions(int mask);
std::string ConverterDownloadArguments(int dataMask, const std::string& format, const std::string& port,
                                       const std::string& workFile);
std::string ConverterUploadArguments(int filledKinds, const std::string& workFile, const std::string& format,
                                     const std::string& port);
// A catalogue folder text ("\Garmin\GPX", "\") as a path below a mount point.
std::string DeviceFolderPath(const std::string& drive, const std::string& folder);

bool ConverterDownload(GpsTransfer& t, const TGpsModel& model, const std::string& port, int keepMask,
                       int dataMask);
// Also reads the "*.fit" files of "Activities", "Courses" and "Locations"
// beside the GPX folder (folder's parent), each for the kinds it holds.
bool GarminFolderDownload(GpsTransfer& t, const std::string& drive, const std::string& folder, int keepMask,
                          int dataMask);
bool MagellanFolderDownload(GpsTransfer& t, const std::string& drive, const std::string& folder, int keepMask,
                            int dataMask);
bool ConverterUpload(GpsTransfer& t, const TGpsModel& model, const std::string& port, bool reduce);
bool GarminFolderUpload(GpsTransfer& t, const std::string& drive, const std::string& folder, bool reduce,
                        const std::string& fileName);
bool MagellanFolderUpload(GpsTransfer& t, const std::string& drive, const std::string& folder, bool reduce,
                          const std::string& fileName);

// The download and upload commands: status text, busy cursor, the route the
// entry's connection kind decides, and the summary box. `port` is the
// converter's port text, `drive` the chosen mount point (may be empty).
// `downloaded` runs after a successful download and before its summary box,
// so the lists behind the box already show the new data.
bool DownloadCommand(GpsTransfer& t, const TGpsModel& model, const std::string& port,
                     const std::string& drive, int dataMask, const std::function<void()>& downloaded = {});
bool UploadCommand(GpsTransfer& t, const TGpsModel& model, const std::string& port, const std::string& drive,
                   bool reduce);

}  // namespace tb
