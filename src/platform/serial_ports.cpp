/*
 * Maps port box numbers onto device paths by walking kRanges in order, subtracting each range's
 * count until the index falls inside one; the reverse lookup and the presence test are both built
 * on that mapping.
 */
#include "platform/serial_ports.h"

#include <sys/stat.h>

namespace tb {
namespace {

struct PortRange {
    const char* prefix;
    int count;
};
// 8 + 8 + 4 = 20 numbers.
constexpr PortRange kRanges[] = {{"/dev/ttyUSB", 8}, {"/dev/ttyACM", 8}, {"/dev/ttyS", 4}};

}  // namespace

std::string SerialPortDevice(int number) {
    if (number < 1 || number > kSerialPortCount) return {};
    // Number 10 gives index 9; 9 is not below 8, so 1 is left for ttyACM and the result is
    // "/dev/ttyACM1".
    int index = number - 1;
    for (const auto& range : kRanges) {
        if (index < range.count) return range.prefix + std::to_string(index);
        index -= range.count;
    }
    return {};
}

std::string SerialPortDisplayName(int number) {
    std::string device = SerialPortDevice(number);
    return device.empty() ? device : device.substr(5);  // without "/dev/"
}

bool SerialPortPresent(int number) {
    std::string device = SerialPortDevice(number);
    struct stat st {};
    // Only an existing character device counts as present; a regular file with that path does not.
    return !device.empty() && ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

int SerialPortNumberOf(const std::string& device) {
    // Tries each number in turn; a path outside the fixed table gives 0.
    for (int n = 1; n <= kSerialPortCount; ++n) {
        if (SerialPortDevice(n) == device) return n;
    }
    return 0;
}

}  // namespace tb
