// The watchdog thread: hears of keyboard input by raw input, apart from the hook. Win32.
//
// There is no way to ask whether an HHOOK is still installed, and a busy machine or a resume is
// enough to make the hook overrun its time limit once (after repeated overruns Windows removes
// it without a word). So this thread compares the input it hears with the time stamp of the
// last event the hook saw; input unseen for about a second makes it ask the hook thread for a
// new hook (HookWatchdog.h has the decision). It never touches the translator or a file, and
// while keys come it looks at them in one go at most every kHookCheckEveryMs.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "HookControl.h"
#include "HookThreads.h"
#include "HookWatchdog.h"
#include "LibState.h"
#include "WindowIntegrity.h"

namespace keyhook {
namespace {

// The watchdog's thread: a message-only window that hears every keyboard event by raw input,
// wherever the focus is. While keys come, it lets them queue up and looks at them in one go at
// most every kHookCheckEveryMs; idle, it sleeps until the next key.
constexpr char kWatchClass[] = "TavrelHookWatch";
std::atomic<unsigned long> g_watchWakeUps{0};
UINT g_seamMessage = 0;

struct WatchStart {
  HANDLE ready;
  HMODULE module;
  DWORD hookThreadId;
};

HANDLE g_watchThread = nullptr;
DWORD g_watchThreadId = 0;
// Set by the watchdog thread before StartWatchdogThread returns, cleared after it ended.
std::atomic<HWND> g_watchWindow{nullptr};
// The hook thread the seam's messages go to.
DWORD g_watchedHookThread = 0;

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_seamMessage && g_seamMessage != 0 && g_seam) {
    // 1: drop the hook as Windows does; 2: hang the hook thread for lParam ms; 3: the number
    // of the watchdog's wake-ups so far.
    switch (wParam) {
      case 1:
        PostThreadMessageA(g_watchedHookThread, kHookDrop, 0, 0);
        return 1;
      case 2:
        PostThreadMessageA(g_watchedHookThread, kHookHang, 0, lParam);
        return 1;
      case 3:
        return static_cast<LRESULT>(g_watchWakeUps.load(std::memory_order_relaxed));

      default:
        return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Sends the probe; true when the system took both events.
bool SendProbe() {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = kProbeVk;
    inputs[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
    inputs[i].ki.dwExtraInfo = kProbeMark;
  }
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

DWORD WINAPI WatchMain(void* parameter) {
  auto* start = static_cast<WatchStart*>(parameter);
  const HMODULE module = start->module;
  const DWORD hookThread = start->hookThreadId;
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = Lib().instance;
  wc.lpszClassName = kWatchClass;
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, kWatchClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, Lib().instance, nullptr);
  bool hearing = false;
  if (window != nullptr) {
    RAWINPUTDEVICE keyboard = {};
    keyboard.usUsagePage = 0x01;  // generic desktop
    keyboard.usUsage = 0x06;      // keyboard
    keyboard.dwFlags = RIDEV_INPUTSINK;
    keyboard.hwndTarget = window;
    hearing = RegisterRawInputDevices(&keyboard, 1, sizeof keyboard) != FALSE;
  }
  g_watchWindow = window;
  SetEvent(start->ready);  // start is not touched after this

  HookWatchdog dog;
  DWORD waitMs = INFINITE;
  bool quit = window == nullptr;
  while (!quit) {
    // Raw input wakes the thread only while it waits for the first key; otherwise keys queue
    // up until the next look.
    const DWORD mask = QS_POSTMESSAGE | QS_SENDMESSAGE | (waitMs == INFINITE ? QS_RAWINPUT : 0);
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, mask, MWMO_INPUTAVAILABLE);
    g_watchWakeUps.fetch_add(1, std::memory_order_relaxed);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      if (msg.message == WM_INPUT) {
        dog.OnInput(static_cast<std::uint32_t>(msg.time));
        DefWindowProcA(msg.hwnd, msg.message, msg.wParam, msg.lParam);  // frees the input
        continue;
      }
      if (msg.hwnd == window && msg.message == kWatchReinstalled) {
        dog.OnReinstalled(GetTickCount());
        if (HWND service = OwnServiceWindow()) {
          if (msg.wParam) {
            PostMessageA(service, kHookRestored, dog.UnseenMs(), dog.QuietBeforeMs());
          } else {
            PostMessageA(service, kHookLost, 0, 0);
          }
        }
        continue;
      }
      if (msg.hwnd == window && msg.message == kWatchProbe) {
        // Windows drops a synthesized event for a window of higher integrity without a word
        // (SendInput still reports it in), and the hook is not called there: a probe counted
        // then would look unseen. So none is sent to such a window, and none is counted when
        // such a window is in front once it was sent. Asked here, not on the hook thread:
        // opening the process and its token may take their time.
        if (HookCannotHear(GetForegroundWindow())) continue;
        const DWORD sent = GetTickCount();
        if (SendProbe() && !HookCannotHear(GetForegroundWindow())) dog.OnInput(sent);
        continue;
      }
      DispatchMessageA(&msg);
    }
    if (quit) break;
    const HookWatchdog::Step step =
        dog.Check(GetTickCount(), g_hookStamp.load(std::memory_order_relaxed));
    if (step.reinstall) PostThreadMessageA(hookThread, kHookReinstall, 0, 0);
    if (step.hung) {
      // The ask went to the very thread that hangs: only new threads help, which the service's
      // Start makes.
      g_hookHung.store(true, std::memory_order_release);
      if (HWND service = OwnServiceWindow()) PostMessageA(service, kHookHung, 0, 0);
    }
    waitMs = step.waitMs == HookWatchdog::kUntilInput ? INFINITE : step.waitMs;
  }
  if (hearing) {
    RAWINPUTDEVICE keyboard = {};
    keyboard.usUsagePage = 0x01;
    keyboard.usUsage = 0x06;
    keyboard.dwFlags = RIDEV_REMOVE;
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
  }
  if (window) DestroyWindow(window);
  UnregisterClassA(kWatchClass, Lib().instance);
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

void StartWatchdogThread(DWORD hookThreadId) {
  g_watchedHookThread = hookThreadId;
  if (g_seamMessage == 0) g_seamMessage = RegisterWindowMessageA("TavrelHookTestSeam");
  WatchStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), ReferenceThisLibrary(),
                   hookThreadId};
  if (start.ready != nullptr && start.module != nullptr) {
    g_watchThread = CreateThread(nullptr, 0, WatchMain, &start, 0, &g_watchThreadId);
  }
  if (g_watchThread == nullptr) {
    if (start.module) FreeLibrary(start.module);
  } else {
    const HANDLE waits[] = {start.ready, g_watchThread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  if (start.ready) CloseHandle(start.ready);
}

void StopWatchdogThread() {
  if (g_watchThread == nullptr) return;
  PostThreadMessageA(g_watchThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(g_watchThread, 5000);
  CloseHandle(g_watchThread);
  g_watchThread = nullptr;
  g_watchWindow = nullptr;
}

HWND WatchWindow() {
  return g_watchWindow.load();
}

}  // namespace keyhook
