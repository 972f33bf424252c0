#pragma once

#include <cstdint>

namespace brenmoor::link {

// Whether a Win32 error code (GetLastError after a failed call on a port's
// handle) says that the device behind the handle is not there any more: an
// adapter pulled out, a driver that lost its device. Such a line never
// recovers; any other refusal may be passing.
bool IsDeviceGoneError(std::uint32_t win32Error);

}  // namespace brenmoor::link
