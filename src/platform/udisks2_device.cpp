/*
 * Opens a block device through the UDisks2 service over D-Bus with sd-bus, for callers who lack
 * the rights to open it themselves. Connect reaches the system bus or a bus at a given address.
 * ObjectPath turns the device file's name into the service's object path. OpenDeviceThroughUDisks2
 * then sends an OpenDevice call that may prompt for authorization and duplicates the descriptor
 * carried by the reply. The bus, message and error handles are held by owning wrappers, so every
 * early return frees them.
 */
#include "platform/udisks2_device.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace trackette {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* kBlockObjects = "/org/freedesktop/UDisks2/block_devices/";
// When this variable is unset, UDisks2BusAddress returns an empty string and Connect falls back to
// the system bus.
constexpr const char* kBusVariable = "TRACKETTE_UDISKS2_BUS";
// polkit may wait for the person to type a password.
constexpr uint64_t kCallTimeoutUsec = 120ull * 1000 * 1000;

// sd_bus_flush_close_unref flushes queued messages and closes the connection before dropping the
// reference, so a Bus leaving scope ends its connection.
struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Holds a D-Bus error and frees it.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
};

// An empty address means the system bus. Otherwise a new bus is pointed at the address and marked
// as a client before it starts. The owned handle frees a half-built bus on any failed step.
Bus Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    return Bus(bus);
  }
  if (sd_bus_new(&bus) < 0) return nullptr;
  Bus owned(bus);
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return nullptr;
  return owned;
}

// UDisks2 names a block device's object after the device's file name, with every byte outside
// [A-Za-z0-9] written as _XX.
std::string ObjectPath(const std::filesystem::path& device) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path = kBlockObjects;
  // Only the file name is used. "/dev/sdb1" gives ".../block_devices/sdb1", while a '-' (byte
  // 0x2d) would become "_2d".
  for (const unsigned char c : device.filename().string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      path += static_cast<char>(c);
    } else {
      // Two lower-case hex digits, high nibble first.
      path.append("_").push_back(kHex[c >> 4]);
      path.push_back(kHex[c & 15]);
    }
  }
  return path;
}

}  // namespace

std::string UDisks2BusAddress() {
  const char* address = std::getenv(kBusVariable);
  return address != nullptr ? address : "";
}

UniqueFd OpenDeviceThroughUDisks2(const std::filesystem::path& device, bool write,
                                  const std::string& bus_address, std::string* refusal) {
  const Bus bus = Connect(bus_address);
  if (!bus) {
    if (refusal != nullptr) *refusal = "no D-Bus connection";
    return UniqueFd();
  }
  sd_bus_message* raw_call = nullptr;
  // Failures while building the call return an invalid descriptor without setting *refusal.
  if (sd_bus_message_new_method_call(bus.get(), &raw_call, kService, ObjectPath(device).c_str(),
                                     kBlockInterface, "OpenDevice") < 0)
    return UniqueFd();
  const Message call(raw_call);
  // The arguments are the mode "rw" or "r", then an options dictionary with zero entries. Allowing
  // interactive authorization lets polkit ask the user, which is why the call timeout is long.
  if (sd_bus_message_append(call.get(), "s", write ? "rw" : "r") < 0 ||
      sd_bus_message_append(call.get(), "a{sv}", 0) < 0 ||
      sd_bus_message_set_allow_interactive_authorization(call.get(), 1) < 0)
    return UniqueFd();
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  // On failure, the D-Bus error name becomes the refusal when the reply carried one. An error
  // without a name, such as a timeout, gets the generic text.
  if (sd_bus_call(bus.get(), call.get(), kCallTimeoutUsec, &error.error, &raw_reply) < 0) {
    if (refusal != nullptr)
      *refusal = error.error.name != nullptr ? error.error.name : "no answer from UDisks2";
    return UniqueFd();
  }
  const Message reply(raw_reply);
  int fd = -1;
  // "h" reads a passed Unix descriptor. F_DUPFD_CLOEXEC with 3 gives the lowest free descriptor at
  // or above 3, marked close-on-exec. If fcntl fails, its -1 leaves the returned UniqueFd invalid.
  if (sd_bus_message_read(reply.get(), "h", &fd) < 0 || fd < 0) return UniqueFd();
  // The reply owns the descriptor it carries; keep a copy of our own.
  return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// Returns a string literal that lives for the whole program; the caller does not free it.
const char* DeviceAccessAdvice() {
  return "no permission to open the card reader's device, and UDisks2 did not open it. Join the "
         "'disk' group (sudo adduser $USER disk, then log in again), or install the package, "
         "whose udev rule gives the person at the computer the SD card readers";
}

}  // namespace trackette
