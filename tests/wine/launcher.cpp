// brenmoor-wine-launch: starts a Windows program unchanged with a DLL loaded
// into it before its first instruction: the program is created suspended,
// the DLL loaded by a thread of the launcher's making in it
// (LoadLibraryW), then the program resumed. Its exit status is the
// program's. Wine 8 ignores AppInit_DLLs, hence this. For the Wine runs only.
//   brenmoor-wine-launch DLL PROGRAM [ARG...]
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "brenmoor-wine-launch: %s failed (error %lu)\n", what, ::GetLastError());
  return 3;
}

// The command line from PROGRAM on, as the launcher was given it.
std::wstring ProgramCommandLine(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  return line;
}

// Runs LoadLibraryW(dll) on a new thread in `process` and waits for it; true
// when the DLL loaded (its DllMain returned TRUE).
bool LoadInto(HANDLE process, const std::wstring& dll) {
  const SIZE_T bytes = (dll.size() + 1) * sizeof(wchar_t);
  void* remote = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr || !::WriteProcessMemory(process, remote, dll.c_str(), bytes, nullptr)) return false;
  // kernel32 is at the same address in every process of a session.
  auto* loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr);
  if (thread == nullptr) return false;
  ::WaitForSingleObject(thread, INFINITE);
  DWORD loaded = 0;  // the module's address, cut to 32 bits: 0 only when the load failed
  ::GetExitCodeThread(thread, &loaded);
  ::CloseHandle(thread);
  ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return loaded != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: brenmoor-wine-launch DLL PROGRAM [ARG...]\n");
    return 2;
  }
  wchar_t dll[MAX_PATH];
  if (::GetFullPathNameW(argv[1], MAX_PATH, dll, nullptr) == 0) return Fail("GetFullPathNameW");
  std::wstring commandLine = ProgramCommandLine(argc, argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program{};
  if (!::CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &program)) {
    return Fail("CreateProcessW");
  }
  if (!LoadInto(program.hProcess, dll)) {
    ::TerminateProcess(program.hProcess, 3);
    return Fail("loading the DLL into the program");
  }
  ::ResumeThread(program.hThread);
  ::WaitForSingleObject(program.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(program.hProcess, &status);
  ::CloseHandle(program.hThread);
  ::CloseHandle(program.hProcess);
  return static_cast<int>(status);
}
