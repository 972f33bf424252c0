// brenmoor-wine-fix.dll: Wine's gap in serial events (comm_event_fix.h)
// bridged inside a Windows program that knows nothing of it, once the
// launcher has loaded this into it. For the Wine runs only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "comm_event_fix.h"

// The process's own imports (Qt6SerialPort.dll among them) are loaded by
// the time the launcher's thread gets here; a failed redirect fails the load.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  return brenmoor::wine::RedirectSerialPortCommEvents() ? TRUE : FALSE;
}
