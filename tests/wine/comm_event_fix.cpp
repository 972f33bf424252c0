#include "comm_event_fix.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace brenmoor::wine {
namespace {

struct CompletionPort {
  HANDLE port = nullptr;
  ULONG_PTR key = 0;
};

// One watch of a port's input queue, standing for a pending WaitCommEvent.
struct Watch {
  std::atomic<bool> stop{false};
  std::thread thread;
};

std::mutex mutex;
std::map<HANDLE, CompletionPort> completionPorts;  // by file
std::map<HANDLE, std::unique_ptr<Watch>> watches;  // by file

void EndWatch(HANDLE file) {
  std::unique_ptr<Watch> watch;
  {
    const std::lock_guard lock(mutex);
    const auto found = watches.find(file);
    if (found == watches.end()) return;
    watch = std::move(found->second);
    watches.erase(found);
  }
  watch->stop = true;
  if (watch->thread.joinable()) watch->thread.join();
}

HANDLE WINAPI RecordingCreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads) {
  HANDLE port = ::CreateIoCompletionPort(file, existing, key, threads);
  if (port != nullptr && file != INVALID_HANDLE_VALUE) {
    const std::lock_guard lock(mutex);
    completionPorts[file] = {port, key};
  }
  return port;
}

// Completes as Windows would: EV_RXCHAR and a completion packet once the
// input queue holds a character.
BOOL WINAPI WatchingWaitCommEvent(HANDLE file, LPDWORD mask, LPOVERLAPPED overlapped) {
  CompletionPort completion;
  {
    const std::lock_guard lock(mutex);
    const auto found = completionPorts.find(file);
    if (overlapped == nullptr || found == completionPorts.end()) return ::WaitCommEvent(file, mask, overlapped);
    completion = found->second;
  }
  EndWatch(file);
  auto watch = std::make_unique<Watch>();
  Watch* const watching = watch.get();
  watch->thread = std::thread([file, mask, overlapped, completion, watching] {
    while (!watching->stop) {
      DWORD errors = 0;
      COMSTAT status{};
      if (::ClearCommError(file, &errors, &status) == 0) return;
      if (status.cbInQue > 0) {
        *mask = EV_RXCHAR;
        overlapped->Internal = 0;
        overlapped->InternalHigh = 0;
        ::PostQueuedCompletionStatus(completion.port, 0, completion.key, overlapped);
        return;
      }
      ::Sleep(1);
    }
  });
  {
    const std::lock_guard lock(mutex);
    watches[file] = std::move(watch);
  }
  ::SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL WINAPI WatchEndingCancelIo(HANDLE file) {
  EndWatch(file);
  {
    const std::lock_guard lock(mutex);
    completionPorts.erase(file);
  }
  return ::CancelIo(file);
}

// Points the module's import of `function` at `replacement`.
bool RedirectImport(HMODULE module, const char* function, const void* replacement) {
  auto* const base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD was = 0;
      if (::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was) == 0) return false;
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
      return true;
    }
  }
  return false;
}

}  // namespace

bool RedirectSerialPortCommEvents() {
  HMODULE serialPort = ::GetModuleHandleW(L"Qt6SerialPort.dll");
  if (serialPort == nullptr) {
    std::fprintf(stderr, "Qt6SerialPort.dll is not loaded\n");
    return false;
  }
  const struct {
    const char* name;
    const void* replacement;
  } redirects[] = {
      {"CreateIoCompletionPort", reinterpret_cast<const void*>(&RecordingCreateIoCompletionPort)},
      {"WaitCommEvent", reinterpret_cast<const void*>(&WatchingWaitCommEvent)},
      {"CancelIo", reinterpret_cast<const void*>(&WatchEndingCancelIo)},
  };
  for (const auto& redirect : redirects) {
    if (!RedirectImport(serialPort, redirect.name, redirect.replacement)) {
      std::fprintf(stderr, "Qt6SerialPort.dll does not import %s\n", redirect.name);
      return false;
    }
  }
  return true;
}

}  // namespace brenmoor::wine
