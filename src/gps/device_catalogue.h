// The fixed catalogue of supported GPS receivers: how each one is reached and
// what it can do.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tb {

// How a receiver is reached.
enum ConnectionKind {
    kConnectionUsb = 0,     // converter, port "usb:"
    kConnectionSerial = 1,  // converter, a serial device
    kConnectionGarminMassStorage = 2,
    kConnectionMagellanMassStorage = 3,
};

struct TGpsModel {
    std::string DisplayName;
    std::string ConverterFormat;  // empty for mass-storage receivers
    bool ProbeByIdentify = false;
    bool OfferErase = false;
    bool CanUpload = false;
    int ConnectionKind = 0;
    std::string DownloadFolder;  // below the drive, "\" separated
    std::string UploadFolder;
    int PictureIndex = 0;
};

// All 12 entries, the end marker "*" last.
std::span<const TGpsModel> DeviceCatalogue();
// Number of selectable entries (those before the end marker).
int DeviceCount();
// The entry at `index`, or nullptr outside 0 .. DeviceCount()-1.
const TGpsModel* FindGpsModel(int index);
// The names the device box lists.
std::vector<std::string> DeviceDisplayNames();

// The port text given to the converter: "usb:" for USB receivers, the serial
// device of port `portNumber` (1 to 20) for serial ones, empty otherwise.
std::string ConverterPortArgument(int connectionKind, int portNumber);

}  // namespace tb
