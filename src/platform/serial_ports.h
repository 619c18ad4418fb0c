// Serial ports as the port box numbers them. Port numbers 1 to 20 map to fixed
// device files so that a stored port number keeps its meaning across runs:
// USB serial adapters first (the usual way a receiver is attached), then
// CDC-ACM devices, then built-in ports.
#pragma once

#include <string>

namespace tb {

constexpr int kSerialPortCount = 20;

// "/dev/ttyUSB0" … for 1 to 20; empty outside that range.
std::string SerialPortDevice(int number);
// Text for the port box, e.g. "ttyUSB0".
std::string SerialPortDisplayName(int number);
// Whether the device file is present now.
bool SerialPortPresent(int number);
// The number whose device is `device`, or 0.
int SerialPortNumberOf(const std::string& device);

}  // namespace tb
