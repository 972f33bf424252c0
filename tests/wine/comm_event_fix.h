#pragma once

namespace brenmoor::wine {

// Wine 8 cannot complete an overlapped WaitCommEvent through an I/O
// completion port (it blocks the caller until a character arrives when the
// OVERLAPPED has no event, and never posts the completion), which is how Qt
// SerialPort learns that characters are waiting. This replaces the call for
// Qt6SerialPort.dll with one that watches the input queue on a thread of its
// own and posts the completion itself. For the Wine runs only: Windows needs
// none of it. False, with the reason on stderr, when the DLL's imports cannot
// be redirected.
bool RedirectSerialPortCommEvents();

}  // namespace brenmoor::wine
