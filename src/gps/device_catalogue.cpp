/*
 * Holds the fixed receiver catalogue in a function-local static array, built on the first call,
 * and answers lookups over it. The selectable range is every entry before the one whose display
 * name is "*". DeviceCount, FindGpsModel and DeviceDisplayNames all use that range, while
 * DeviceCatalogue still exposes the whole array, marker included. Names wrapped in TrNoop are only
 * marked for translation here; they are translated when read through Tr.
 */
#include "gps/device_catalogue.h"

#include <array>

#include "platform/i18n.h"
#include "platform/serial_ports.h"

namespace tb {
namespace {

const std::array<TGpsModel, 12>& Catalogue() {
    static const std::array<TGpsModel, 12> kCatalogue = {{
        {"Garmin eTrex 30/20/10", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 13},
        {"Garmin MAP62/64", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 11},
        {"Garmin Oregon/Dakota/Colorado", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 12},
        {TrNoop("マゼラン/Magellan eXplorist"), "", true, false, true, 3, "\\", "\\", 14},
        {"Garmin Foretrex301/401", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 4},
        {"Garmin eTrexHC/MAP60CSx", "garmin", true, false, true, 0, "", "", 0},
        {TrNoop("Garmin RS232C接続"), "garmin", true, false, true, 1, "", "", 6},
        {"Wintec WBT-201", "wbt", true, true, false, 1, "", "", 7},
        {TrNoop("Holux M-241/タビメモ"), "m241", false, true, false, 1, "", "", 8},
        {"BT-Q1200 Ultra", "mtk", false, true, false, 1, "", "", 9},
        {"BT-Q1300S", "mtk", true, true, false, 1, "", "", 10},
        {"*", "*", false, false, false, 0, "", "", 0},
    }};
    return kCatalogue;
}

}  // namespace

std::span<const TGpsModel> DeviceCatalogue() {
    return Catalogue();
}

int DeviceCount() {
    int n = 0;
    for (const auto& model : Catalogue()) {
        // Counting stops at the marker, so with the table as shown the result is 11.
        if (model.DisplayName == "*") break;
        ++n;
    }
    return n;
}

const TGpsModel* FindGpsModel(int index) {
    if (index < 0 || index >= DeviceCount()) return nullptr;
    // The bounds check above uses DeviceCount, so the marker entry can never be returned.
    return &Catalogue()[static_cast<size_t>(index)];
}

std::vector<std::string> DeviceDisplayNames() {
    std::vector<std::string> names;
    for (int i = 0; i < DeviceCount(); ++i)
        names.push_back(Tr(Catalogue()[static_cast<size_t>(i)].DisplayName.c_str()));
    return names;
}

std::string ConverterPortArgument(int connectionKind, int portNumber) {
    // Mass-storage kinds have no port text and get an empty string.
    if (connectionKind == kConnectionUsb) return "usb:";
    if (connectionKind == kConnectionSerial) return SerialPortDevice(portNumber);
    return {};
}

}  // namespace tb
