// The keyboard hook's control, on the service thread: starts and ends the loader, hook and
// watchdog threads (HookThreads.h says what runs where) and owns their handles. Win32.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "HookThreads.h"
#include "KeyboardHook.h"

namespace keyhook {

std::atomic<std::uint32_t> g_hookStamp{0};
std::atomic<bool> g_hookLost{false};
std::atomic<bool> g_hookHung{false};
bool g_seam = false;

// The service window of this process. A second copy of the service has a window of the same
// class, and the first such window in the z-order may be that one: this copy's replays would
// then show in the other copy's icon, and a copy that ends in the middle of a replay would
// leave the other's icon in the replay picture.
HWND OwnServiceWindow() {
  const DWORD self = GetCurrentProcessId();
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, "TavrelService", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == self) return window;
  }
  return nullptr;
}

HMODULE ReferenceThisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(&ReferenceThisLibrary), &module);
  return module;
}

}  // namespace keyhook

using namespace keyhook;

namespace {

// Owned by the service thread.
LoaderLink* g_link = nullptr;
HANDLE g_hookThread = nullptr;
DWORD g_hookThreadId = 0;
HookRun* g_run = nullptr;
KeyChord g_pauseChord;

bool StartLoader() {
  g_link = StartLoaderThread();
  if (g_link == nullptr) return false;
  SetHookSideLink(g_link);
  return true;
}

void StopLoader() {
  if (g_link == nullptr) return;
  SetHookSideLink(nullptr);
  StopLoaderThread(g_link);
  g_link = nullptr;
}

}  // namespace

void SetKeyboardPauseChord(KeyChord chord) {
  g_pauseChord = chord;
}

void PauseKeyboardHook(bool paused) {
  if (g_hookThread != nullptr) PostThreadMessageA(g_hookThreadId, kHookPause, paused, 0);
}

void ForgetForegroundWindow() {
  ForgetHookSideForeground();
}

HHOOK StartKeyboardHook() {
  if (g_hookThread != nullptr) return nullptr;
  if (!PrepareHookSide()) return nullptr;
  g_run = new (std::nothrow) HookRun;
  if (g_run == nullptr) return nullptr;
  if (!StartLoader()) {
    delete g_run;
    g_run = nullptr;
    return nullptr;
  }
  // Every start is unpaused, with the chord of the service's setting.
  SetHookSidePauseChord(g_pauseChord);
  g_hookLost.store(false, std::memory_order_relaxed);
  g_hookHung.store(false, std::memory_order_relaxed);
  g_seam = GetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr, 0) > 0;
  HookStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), ReferenceThisLibrary(), g_run,
                  nullptr};
  if (start.ready != nullptr && start.module != nullptr) {
    g_hookThread = CreateThread(nullptr, 0, HookMain, &start, 0, &g_hookThreadId);
  }
  if (g_hookThread == nullptr) {
    if (start.module) FreeLibrary(start.module);
    if (start.ready) CloseHandle(start.ready);
    StopLoader();
    delete g_run;
    g_run = nullptr;
    return nullptr;
  }
  // The hook is in place (or failed) once the thread says so; a thread that died first ends
  // the wait too.
  const HANDLE waits[] = {start.ready, g_hookThread};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  CloseHandle(start.ready);
  if (start.hook == nullptr) {
    WaitForSingleObject(g_hookThread, INFINITE);
    CloseHandle(g_hookThread);
    g_hookThread = nullptr;
    StopLoader();
    delete g_run;
    g_run = nullptr;
  } else {
    StartWatchdogThread(g_hookThreadId);
  }
  return start.hook;
}

bool KeyboardHookLost() {
  return g_hookLost.load(std::memory_order_acquire) || g_hookHung.load(std::memory_order_acquire);
}

void ResyncKeyboardHook() {
  if (g_hookThread == nullptr) return;
  PostThreadMessageA(g_hookThreadId, kHookResync, 0, 0);
  if (const HWND watch = WatchWindow()) PostMessageA(watch, kWatchProbe, 0, 0);
}

void LetGoOfHeldKeys() {
  if (g_hookThread != nullptr) PostThreadMessageA(g_hookThreadId, kHookLetGoHeld, 0, 0);
}

void EndKeyboardHook() {
  StopWatchdogThread();
  if (g_hookThread == nullptr) return;
  // The thread removes its hook itself and ends; it never waits on a file, so this is quick.
  // One that the watchdog found hanging is not waited for.
  PostThreadMessageA(g_hookThreadId, WM_QUIT, 0, 0);
  const DWORD waitMs = g_hookHung.load(std::memory_order_acquire) ? 0 : 5000;
  const bool ended = WaitForSingleObject(g_hookThread, waitMs) == WAIT_OBJECT_0;
  CloseHandle(g_hookThread);
  g_hookThread = nullptr;
  if (ended) {
    StopLoader();
    delete g_run;
  } else {
    // It may still wake, and read the link and its run: both are left to it, and the next
    // start makes new threads.
    AbandonHookThread(g_run);
    if (g_link != nullptr) {
      g_link->stop.store(true, std::memory_order_release);
      SetEvent(g_link->wake);
      g_link = nullptr;
    }
  }
  g_run = nullptr;
}

void ReleaseKeyboardSide() {
  if (g_hookThread == nullptr) ReleaseHookSide();
  ReleaseLaunches();
}
