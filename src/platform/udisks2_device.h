// A block device opened by UDisks2 on the user's behalf: when the user lacks the rights to open a
// card reader's device, UDisks2 (org.freedesktop.UDisks2.Block.OpenDevice) opens it and hands the
// descriptor over D-Bus, after polkit has asked the user where the system wants that.
#pragma once

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace trackette {

// The bus UDisks2 is reached on: the system bus, unless TRACKETTE_UDISKS2_BUS names the address
// of another (a test's private bus).
std::string UDisks2BusAddress();

// Asks UDisks2 on the bus at `bus_address` (empty: the system bus) to open `device` ("/dev/sdb")
// for reading, or reading and writing. Invalid when the service is missing or refuses; then
// *refusal (when given) holds the D-Bus error, for the trace.
UniqueFd OpenDeviceThroughUDisks2(const std::filesystem::path& device, bool write,
                                  const std::string& bus_address, std::string* refusal);

// What the person is told when a card device cannot be opened for lack of rights.
const char* DeviceAccessAdvice();

}  // namespace trackette
