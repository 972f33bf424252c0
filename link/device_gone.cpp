#include "link/device_gone.h"

#include <algorithm>
#include <array>

namespace brenmoor::link {
namespace {

// Values of winerror.h, spelled out so that the decision builds and is
// tested on every platform.
constexpr std::uint32_t kErrorNotReady = 21;    // ERROR_NOT_READY: the device is not ready
constexpr std::uint32_t kErrorBadCommand = 22;  // ERROR_BAD_COMMAND: the device does not recognize the command
constexpr std::uint32_t kErrorGenFailure = 31;  // ERROR_GEN_FAILURE: a device attached is not functioning
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr std::uint32_t kErrorDeviceRemoved = 1617;       // ERROR_DEVICE_REMOVED

constexpr std::array kDeviceGoneErrors{kErrorNotReady, kErrorBadCommand, kErrorGenFailure, kErrorDeviceNotConnected,
                                       kErrorDeviceRemoved};

}  // namespace

bool IsDeviceGoneError(std::uint32_t win32Error) {
  return std::find(kDeviceGoneErrors.begin(), kDeviceGoneErrors.end(), win32Error) != kDeviceGoneErrors.end();
}

}  // namespace brenmoor::link
