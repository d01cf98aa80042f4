// keys_host: links TavrelLib.dll as the service does and runs its hooks.
//
//   keys_host.exe LOGFILE [--watch-files]
//
// Creates the hidden window of class and title "TavrelService", sets the service's default pause
// chord (Ctrl+Alt+Pause), calls StartHook and pumps messages; appends to LOGFILE (created anew,
// shared for reading):
//   ready S       after StartHook, S = GetHookStatus()
//   1025 | 1026   each replay-started / replay-finished message the window receives
//   paused | resumed  each word that all remapping went off or on again (1030, 1031)
//   stopped S     after EndHook, S = GetHookStatus(), when WM_CLOSE (posted by the test) ends it
//   restarted S   for a posted WM_APP + 4: EndHook, then StartHook (a Stop and a Start), S =
//                 GetHookStatus() after it
//   footprint H K for a posted WM_APP + 3: its handle count and private bytes in KiB (under
//                 Wine a process can read these of itself only, and its handles only from the
//                 system's handle list)
// --watch-files patches the library's file calls (its import table) once the hooks are in place:
// a call on the keyboard hook's thread is counted and then held for 3 s, as a read from a hung
// share would be; on every other thread but the library's own loader thread it is held as
// well, so that a key path that waits for another thread's file work is caught too. A hook of
// the host's own in front of the library's times each event's pass through the library's hook.
//   files C F S M   for a posted WM_APP + 6: C file calls on the hook thread (F the first one's
//                 function, "-" when none), S events whose pass took over 100 ms, M the longest
//                 pass in ms
#include <windows.h>
#include <winternl.h>

#include <psapi.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "TavrelLib.h"
#include "import_patch.h"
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

// The threads of this process.
std::vector<DWORD> OwnThreads() {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return ids;
}

namespace watch {

constexpr DWORD kHeldMs = 3000;
constexpr double kSlowMs = 100;

std::atomic<DWORD> hookThread{0};  // the thread that installed the low-level keyboard hook
std::vector<DWORD> libraryThreads;  // the threads that StartHook made, written before arming
std::atomic<bool> armed{false};
std::atomic<long> hookThreadCalls{0};
std::atomic<const char*> firstCall{nullptr};
std::atomic<long> slowEvents{0};
std::atomic<long> longestUs{0};
HHOOK timingHook = nullptr;
std::vector<std::unique_ptr<ImportPatch>> patches;

// Decides what a file call of the library does on the calling thread.
void Call(const char* function) {
  if (!armed.load()) return;
  const DWORD self = GetCurrentThreadId();
  if (self == hookThread.load()) {
    if (hookThreadCalls.fetch_add(1) == 0) firstCall.store(function);
    Sleep(kHeldMs);
    return;
  }
  for (DWORD id : libraryThreads) {
    if (id == self) return;  // the loader: its file work is what it is for
  }
  Sleep(kHeldMs);
}

// The system's function itself: the same as the one the import table held, and known before
// the table is written, whichever thread calls first.
template <class F>
F System(const char* module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

// One stand-in per patched function, forwarding to the system's after Call.
#define TAVREL_WATCH(name, ret, params, args)                                    \
  ret WINAPI Watch##name params {                                                       \
    static const auto system = System<ret(WINAPI*) params>("kernel32.dll", #name);      \
    Call(#name);                                                                        \
    return system args;                                                                 \
  }
TAVREL_WATCH(CreateFileA, HANDLE,
             (LPCSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
             (a, b, c, d, e, f, g))
TAVREL_WATCH(CreateFileW, HANDLE,
             (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
             (a, b, c, d, e, f, g))
TAVREL_WATCH(ReadFile, BOOL, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e),
             (a, b, c, d, e))
TAVREL_WATCH(WriteFile, BOOL, (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e),
             (a, b, c, d, e))
TAVREL_WATCH(GetFileAttributesA, DWORD, (LPCSTR a), (a))
TAVREL_WATCH(GetFileAttributesExA, BOOL, (LPCSTR a, GET_FILEEX_INFO_LEVELS b, LPVOID c),
             (a, b, c))
TAVREL_WATCH(FindFirstFileA, HANDLE, (LPCSTR a, LPWIN32_FIND_DATAA b), (a, b))
TAVREL_WATCH(GetFileSizeEx, BOOL, (HANDLE a, PLARGE_INTEGER b), (a, b))
TAVREL_WATCH(SetFilePointerEx, BOOL, (HANDLE a, LARGE_INTEGER b, PLARGE_INTEGER c, DWORD d),
             (a, b, c, d))
#undef TAVREL_WATCH

std::unique_ptr<ImportPatch> hookPatch;
HHOOK WINAPI WatchSetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  static const auto system =
      System<decltype(&WatchSetWindowsHookExA)>("user32.dll", "SetWindowsHookExA");
  if (id == WH_KEYBOARD_LL) hookThread.store(GetCurrentThreadId());
  return system(id, proc, module, thread);
}

// The host's own hook, installed after the library's and so called before it: the time of
// CallNextHookEx is the library's hook's time for the event.
LRESULT CALLBACK TimingProc(int code, WPARAM wParam, LPARAM lParam) {
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  const LRESULT result = CallNextHookEx(timingHook, code, wParam, lParam);
  QueryPerformanceCounter(&after);
  const long us = static_cast<long>((after.QuadPart - before.QuadPart) * 1000000 / frequency.QuadPart);
  if (us > kSlowMs * 1000) slowEvents.fetch_add(1);
  long longest = longestUs.load();
  while (us > longest && !longestUs.compare_exchange_weak(longest, us)) {
  }
  return result;
}

// Before StartHook: learns which thread installs the keyboard hook.
void Prepare(HMODULE library) {
  hookPatch = std::make_unique<ImportPatch>(library, "SetWindowsHookExA",
                                            reinterpret_cast<void*>(WatchSetWindowsHookExA));
}

// After StartHook: the library's threads are known; its file calls are patched from here.
void Arm(HMODULE library, const std::vector<DWORD>& before) {
  for (DWORD id : OwnThreads()) {
    bool old = false;
    for (DWORD b : before) old = old || b == id;
    if (!old && id != hookThread.load()) libraryThreads.push_back(id);
  }
  const struct {
    const char* name;
    void* replacement;
  } functions[] = {
      {"CreateFileA", reinterpret_cast<void*>(WatchCreateFileA)},
      {"CreateFileW", reinterpret_cast<void*>(WatchCreateFileW)},
      {"ReadFile", reinterpret_cast<void*>(WatchReadFile)},
      {"WriteFile", reinterpret_cast<void*>(WatchWriteFile)},
      {"GetFileAttributesA", reinterpret_cast<void*>(WatchGetFileAttributesA)},
      {"GetFileAttributesExA", reinterpret_cast<void*>(WatchGetFileAttributesExA)},
      {"FindFirstFileA", reinterpret_cast<void*>(WatchFindFirstFileA)},
      {"GetFileSizeEx", reinterpret_cast<void*>(WatchGetFileSizeEx)},
      {"SetFilePointerEx", reinterpret_cast<void*>(WatchSetFilePointerEx)},
  };
  for (const auto& f : functions) {
    patches.push_back(std::make_unique<ImportPatch>(library, f.name, f.replacement));
  }
  timingHook = SetWindowsHookExA(WH_KEYBOARD_LL, TimingProc, GetModuleHandleA(nullptr), 0);
  armed.store(true);
}

void Report() {
  const char* first = firstCall.load();
  char line[128];
  std::snprintf(line, sizeof line, "files %ld %s %ld %ld\n", hookThreadCalls.load(),
                first ? first : "-", slowEvents.load(), longestUs.load() / 1000);
  Log(line);
}

}  // namespace watch

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER + 1:
      Log("1025\n");
      return 0;
    case WM_USER + 2:
      Log("1026\n");
      return 0;
    case WM_USER + 6:
    case WM_USER + 7:
      Log(message == WM_USER + 6 ? "paused\n" : "resumed\n");
      return 0;
    case WM_APP + 4: {
      EndHook();
      StartHook();
      char line[32];
      std::snprintf(line, sizeof line, "restarted %d\n", GetHookStatus());
      Log(line);
      return 0;
    }
    case WM_APP + 6:
      watch::Report();
      return 0;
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

  const bool watchFiles = __argc > 2 && std::strcmp(__argv[2], "--watch-files") == 0;
  HMODULE library = GetModuleHandleA("TavrelLib.dll");
  const std::vector<DWORD> before = OwnThreads();
  if (watchFiles) watch::Prepare(library);
  SetPauseChord(VK_PAUSE, 0x02 | 0x04);
  StartHook();
  if (watchFiles) watch::Arm(library, before);
  char line[32];
  std::snprintf(line, sizeof line, "ready %d\n", GetHookStatus());
  Log(line);

  return program_log::RunUntilQuit();
}
