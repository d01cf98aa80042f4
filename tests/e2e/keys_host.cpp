// keys_host: links TavrelLib.dll as the service does and runs its hooks.
//
//   keys_host.exe LOGFILE
//
// Creates the hidden window of class and title "TavrelService", calls StartHook and pumps
// messages; appends to LOGFILE (created anew, shared for reading):
//   ready S       after StartHook, S = GetHookStatus()
//   1025 | 1026   each replay-started / replay-finished message the window receives
//   stopped S     after EndHook, S = GetHookStatus(), when WM_CLOSE (posted by the test) ends it
//   restarted S   for a posted WM_APP + 4: EndHook, then StartHook (a Stop and a Start), S =
//                 GetHookStatus() after it
//   footprint H K for a posted WM_APP + 3: its handle count and private bytes in KiB (under
//                 Wine a process can read these of itself only, and its handles only from the
//                 system's handle list)
#include <windows.h>
#include <winternl.h>

#include <psapi.h>

#include <cstdio>
#include <vector>

#include "TavrelLib.h"
#include "program_log.h"

namespace {

using program_log::Log;

// GetProcessHandleCount answers 0 under Wine; the system's handle list (one entry per open
// handle of every process) is counted then.
unsigned long HandleCount() {
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return handles;
  struct Entry {
    ULONG processId;
    BYTE type, flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<ULONG_PTR> buffer(1 << 16);  // pointer-aligned
  NTSTATUS status;
  while ((status = query(kSystemHandleInformation, buffer.data(),
                         static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR)), nullptr)) ==
             kInfoLengthMismatch &&
         buffer.size() < (1u << 24)) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return 0;
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + 1);
  const std::size_t room = (buffer.size() - 1) * sizeof(ULONG_PTR) / sizeof(Entry);
  unsigned long own = 0;
  for (ULONG i = 0; i < count && i < room; ++i) own += entries[i].processId == GetCurrentProcessId();
  return own;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER + 1:
      Log("1025\n");
      return 0;
    case WM_USER + 2:
      Log("1026\n");
      return 0;
    case WM_APP + 4: {
      EndHook();
      StartHook();
      char line[32];
      std::snprintf(line, sizeof line, "restarted %d\n", GetHookStatus());
      Log(line);
      return 0;
    }
    case WM_APP + 3: {
      const unsigned long handles = HandleCount();
      PROCESS_MEMORY_COUNTERS counters{};
      counters.cb = sizeof counters;
      GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
      char line[64];
      std::snprintf(line, sizeof line, "footprint %lu %llu\n", handles,
                    static_cast<unsigned long long>(counters.PagefileUsage / 1024));
      Log(line);
      return 0;
    }
    case WM_CLOSE: {
      EndHook();
      char line[32];
      std::snprintf(line, sizeof line, "stopped %d\n", GetHookStatus());
      Log(line);
      DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  if (!program_log::Open(__argv[1])) return 3;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TavrelService";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("TavrelService", "TavrelService", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, instance, nullptr);
  if (!window) return 4;

  StartHook();
  char line[32];
  std::snprintf(line, sizeof line, "ready %d\n", GetHookStatus());
  Log(line);

  return program_log::RunUntilQuit();
}
