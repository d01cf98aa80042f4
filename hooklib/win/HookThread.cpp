// The hook thread: KeyboardProc, its message pump, the key-state cache and the translator.
// Win32.
//
// Windows calls a low-level hook on the thread that installed it, under a time limit: a hook
// that overruns it lets the key through unmapped, and after repeated overruns Windows removes
// the hook without a word. So this thread does nothing but run KeyboardProc and pump its
// messages (the shell hook's activations, the watchdog's re-install, the service's re-sync,
// the timer of a key tapped or held).
// It never touches a file and never waits, but for the loader's answer to a new window's
// scheme (kSchemeWaitMs, once per request); every file is the loader thread's.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "AppTracking.h"
#include "HookControl.h"
#include "HookThreads.h"
#include "KeyTranslator.h"
#include "LibState.h"

namespace keyhook {
namespace {

// The key state of the hook thread for one event. A press asks for three modifiers, a replay
// for more, and under Wine each GetKeyState is a call into the window server. The first key is
// asked with GetKeyState, which also brings the thread's key state up to date with the
// keyboard (Wine does this only for a single key: GetKeyboardState alone misses the modifiers
// the user holds while another program has the focus); the rest of that same state then comes
// in one GetKeyboardState. It is kept until something can change it: a synthesized event
// (which comes back through the hook at once and updates the state), or the next event.
class KeyStateCache {
 public:
  bool IsDown(std::uint16_t vk) { return (Read(vk) & 0x80) != 0; }
  // The low bit: a lock key's lock.
  bool IsToggled(std::uint16_t vk) { return (Read(vk) & 0x01) != 0; }
  void Forget() { read_ = false; }

 private:
  BYTE Read(std::uint16_t vk) {
    if (read_ && vk <= 0xFF) return state_[vk];
    const SHORT state = GetKeyState(vk);
    read_ = GetKeyboardState(state_) != FALSE;
    return static_cast<BYTE>((state < 0 ? 0x80 : 0) | (state & 1));
  }

  BYTE state_[256] = {};
  bool read_ = false;
};


constinit KeyStateCache g_keyState;

// The translator's one timer (a key's tap time), a timer of this thread's message loop: its
// WM_TIMER comes to HookMain's loop as a thread message. 0 when none is set.
UINT_PTR g_keyTimer = 0;

void KillKeyTimer() {
  if (g_keyTimer != 0) KillTimer(nullptr, g_keyTimer);
  g_keyTimer = 0;
}

class WinKeyPort final : public KeyPort {
 public:
  bool IsKeyDown(std::uint16_t vk) override { return g_keyState.IsDown(vk); }
  bool IsKeyToggled(std::uint16_t vk) override { return g_keyState.IsToggled(vk); }
  bool CannotHear(std::uintptr_t window) override {
    return link_ != nullptr && window != 0 &&
           link_->unheard.load(std::memory_order_acquire) == window;
  }

  std::size_t SendKeys(const KeyEvent* events, std::size_t count) override {
    if (count == 0) return 0;
    inputs_.assign(count, INPUT{});
    const HKL layout = ForegroundLayout();
    for (std::size_t i = 0; i < count; ++i) {
      INPUT& input = inputs_[i];
      input.type = INPUT_KEYBOARD;
      input.ki.dwExtraInfo = events[i].mark;
      if (events[i].unicode) {
        // A character: no virtual key, the UTF-16 code unit as the scan code.
        input.ki.wScan = events[i].vk;
        input.ki.dwFlags = KEYEVENTF_UNICODE | (events[i].release ? KEYEVENTF_KEYUP : 0);
        continue;
      }
      input.ki.wVk = events[i].vk;
      input.ki.wScan = static_cast<WORD>(MapVirtualKeyExA(events[i].vk, MAPVK_VK_TO_VSC, layout));
      input.ki.dwFlags = (events[i].release ? KEYEVENTF_KEYUP : 0) |
                         (events[i].extended ? KEYEVENTF_EXTENDEDKEY : 0);
      input.ki.dwExtraInfo = events[i].mark;
    }
    const UINT inserted = SendInput(static_cast<UINT>(count), inputs_.data(), sizeof(INPUT));
    g_keyState.Forget();
    return inserted;
  }

  void ReportReplayCut(std::size_t inserted, std::size_t total) override {
    // The service writes it to its log, on its own thread: this one never touches a file.
    if (HWND window = OwnServiceWindow()) {
      PostMessageA(window, kReplayCut, static_cast<WPARAM>(inserted), static_cast<LPARAM>(total));
    }
  }

  void Notify(std::uint32_t message) override {
    // Looked up for every notification: the service window may come and go. Posted, not sent:
    // the service's handler changes the tray icon, a synchronous call into Explorer, and the
    // hook must never wait on another thread. Posted messages keep their order, so the icon
    // still switches 1025 then 1026.
    if (HWND window = OwnServiceWindow()) PostMessageA(window, message, 0, 0);
  }

  std::int32_t SchemeGeneration() override { return Lib().block.State().Generation(); }

  std::uintptr_t ForegroundWindow() override {
    foreground_ = reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
    return foreground_;
  }

  std::uint32_t Request(const LoadRequest& request) override {
    const std::uint32_t number = ++next_;
    if (link_ == nullptr) return number;
    EnterCriticalSection(&link_->lock);
    LoadRequest& box = link_->mailbox;
    if (request.activate) {
      box.activate = true;
      box.window = request.window;
    }
    box.lookUpAgain = box.lookUpAgain || request.lookUpAgain;
    box.checkIndex = box.checkIndex || request.checkIndex;
    link_->mailboxNumber = number;
    link_->hasRequest = true;
    LeaveCriticalSection(&link_->lock);
    SetEvent(link_->wake);
    return number;
  }

  bool AwaitAnswer(std::uint32_t number, std::uint32_t waitMs) override {
    if (link_ == nullptr) return false;
    const DWORD start = GetTickCount();
    for (;;) {
      if (static_cast<std::int32_t>(link_->answeredNumber.load(std::memory_order_acquire) -
                                    number) >= 0) {
        return true;
      }
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= waitMs) return false;
      WaitForSingleObject(link_->answered, waitMs - elapsed);
    }
  }

  std::unique_ptr<SchemeSnapshot> TakeSnapshot() override {
    if (link_ == nullptr) return nullptr;
    return std::unique_ptr<SchemeSnapshot>(
        link_->ready.exchange(nullptr, std::memory_order_acq_rel));
  }

  // At most one index stamp request per quarter second while the same window stays in front:
  // a save made meanwhile is in force soon after, and typing costs one tick read.
  bool TimeToCheckIndex() override {
    const DWORD now = GetTickCount();
    if (now - lastIndexCheck_ < kIndexCheckIntervalMs) return false;
    lastIndexCheck_ = now;
    return true;
  }

  std::uint32_t Now() override { return GetTickCount(); }

  void SetKeyTimer(std::uint32_t dueMs) override {
    // One-shot: killed when it fires. A thread timer's id is the system's choice.
    KillKeyTimer();
    const auto left = static_cast<std::int32_t>(dueMs - GetTickCount());
    const UINT elapse = left > static_cast<std::int32_t>(USER_TIMER_MINIMUM)
                            ? static_cast<UINT>(left)
                            : USER_TIMER_MINIMUM;
    g_keyTimer = SetTimer(nullptr, 0, elapse, nullptr);
  }

  void CancelKeyTimer() override { KillKeyTimer(); }

  // Set by the service thread only while no hook thread runs.
  void SetLink(LoaderLink* link) { link_ = link; }

 private:
  // The layout of the window in front, whose scan codes the events carry (it may differ from
  // this thread's). Asking for it takes calls into the window server under Wine, a good part of
  // a held key's way from the hook to the window: it is asked again after a switch, and at most
  // four times a second while the same window stays in front (its input language may change).
  HKL ForegroundLayout() {
    const DWORD now = GetTickCount();
    if (layoutWindow_ != foreground_ || layout_ == nullptr || now - layoutAsked_ >= 250) {
      layout_ = GetKeyboardLayout(
          GetWindowThreadProcessId(reinterpret_cast<HWND>(foreground_), nullptr));
      layoutWindow_ = foreground_;
      layoutAsked_ = now;
    }
    return layout_;
  }
  std::uintptr_t layoutWindow_ = 0;
  HKL layout_ = nullptr;
  DWORD layoutAsked_ = 0;

  static constexpr DWORD kIndexCheckIntervalMs = 250;
  DWORD lastIndexCheck_ = 0;
  std::uintptr_t foreground_ = 0;
  std::uint32_t next_ = 0;  // request numbers rise across starts
  LoaderLink* link_ = nullptr;
  std::vector<INPUT> inputs_;
};


// The port and the translator, made at the first start, not at load: nothing runs in a host
// process that only has the library loaded for the shell hook. Their state outlives a stop.
struct KeyboardSide {
  WinKeyPort port;
  KeyTranslator translator{port};
};
alignas(KeyboardSide) unsigned char g_sideStorage[sizeof(KeyboardSide)];
KeyboardSide* g_side = nullptr;

KeyboardSide& Side() {
  if (g_side == nullptr) g_side = new (g_sideStorage) KeyboardSide;
  return *g_side;
}

// Written by the hook thread, read only on it.
HHOOK g_installedHook = nullptr;
// The look at the window in front while a key is held as another (KeyTranslator::WatchHeld):
// a thread timer of this thread's loop, set at the first held press, killed once none is held.
UINT_PTR g_heldTimer = 0;
constexpr UINT kHeldWatchMs = 100;

void WatchHeldKeys() {
  if (g_heldTimer == 0 && g_side->translator.HeldKeyCount() > 0) {
    g_heldTimer = SetTimer(nullptr, 0, kHeldWatchMs, nullptr);
  }
}

HHOOK InstallHook() {
  const HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, Lib().instance, 0);
  g_hookStamp.store(GetTickCount(), std::memory_order_relaxed);
  return hook;
}

// The modifier keys as the keyboard holds them now, whatever the hook saw.
void ResyncFromKeyboard() {
  ModifierKeysDown down = 0;
  for (int slot = 0; slot < 6; ++slot) {
    if (GetAsyncKeyState(VK_LSHIFT + slot) < 0) down |= static_cast<ModifierKeysDown>(1u << slot);
  }
  g_keyState.Forget();
  Side().translator.Resync(down);
}

// A thread message of the hook thread; false to end its loop.
bool OnHookThreadMessage(const MSG& msg) {
  switch (msg.message) {
    case kHookReinstall: {
      // The old hook is gone or hung: taken off whatever it answers, so that two hooks never
      // replay one chord.
      UnhookWindowsHookEx(g_installedHook);
      g_installedHook = InstallHook();
      if (g_installedHook != nullptr) ResyncFromKeyboard();
      if (const HWND watch = WatchWindow()) {
        PostMessageA(watch, kWatchReinstalled, g_installedHook != nullptr, 0);
      }
      if (g_installedHook == nullptr) {
        g_hookLost.store(true, std::memory_order_release);
        return false;
      }
      return true;
    }
    case kHookResync:
      ResyncFromKeyboard();
      return true;
    case kHookLetGoHeld:
      // Before the lock screen takes the input: the sources' releases will not be seen.
      Side().translator.ReleaseAllHeld();
      g_keyState.Forget();
      return true;
    case WM_TIMER:
      if (msg.wParam == g_heldTimer && g_heldTimer != 0 && !Side().translator.WatchHeld()) {
        KillTimer(nullptr, g_heldTimer);
        g_heldTimer = 0;
      }
      // KillTimer leaves a WM_TIMER already posted in the queue: one of a key timer gone is
      // dropped, and the translator itself looks whether its time has come.
      if (g_keyTimer != 0 && msg.wParam == g_keyTimer) {
        KillKeyTimer();
        try {
          Side().translator.OnTimer();
          WatchHeldKeys();  // a key decided held by its time is watched as every held key
        } catch (...) {
          // No memory for the held key's event: the source's release still lets go.
        }
      }
      g_keyState.Forget();
      return true;
    case kHookDrop:
      if (g_seam) UnhookWindowsHookEx(g_installedHook);
      return true;
    case kHookHang:
      if (g_seam) Sleep(static_cast<DWORD>(msg.lParam));
      return true;
    default:
      return true;
  }
}

// The shell hook posts each activated window here, from whichever program was activated; on
// this thread the translator starts the window's activation step on the loader at once.
LRESULT CALLBACK ActivationReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kActivationMessage) {
    if (g_side != nullptr) {
      try {
        g_side->translator.NoteActivation(static_cast<std::uintptr_t>(wParam));
      } catch (...) {
        // Nothing on this path is known to throw; the next key looks at the window itself.
      }
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A message-only window, which the shell hook finds by its class. Without it (no memory for a
// window) activations are still followed, by the next key's look at the window in front.
HWND CreateActivationReceiver() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ActivationReceiverProc;
  wc.hInstance = Lib().instance;
  wc.lpszClassName = kActivationWindowClass;
  RegisterClassA(&wc);  // may be registered already: a start after a hook thread that hung
  const HWND receiver = CreateWindowExA(0, kActivationWindowClass, nullptr, 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, Lib().instance, nullptr);
  // Programs of lower integrity (a sandboxed browser) are activated too. The message carries
  // only a window handle, which the loader resolves itself.
  if (receiver != nullptr) {
    ChangeWindowMessageFilterEx(receiver, kActivationMessage, MSGFLT_ALLOW, nullptr);
  }
  return receiver;
}

}  // namespace

DWORD WINAPI HookMain(void* parameter) {
  auto* start = static_cast<HookStart*>(parameter);
  const HMODULE module = start->module;
  // The thread's message queue exists before the hook does, so a stop posted at once is kept.
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  // The keys of the whole desktop wait on this thread: it is ahead of ordinary work.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const HHOOK hook = InstallHook();
  g_installedHook = hook;
  // In place before StartHook returns, so that no activation reported after it is lost.
  const HWND receiver = hook != nullptr ? CreateActivationReceiver() : nullptr;
  start->hook = hook;
  SetEvent(start->ready);  // start belongs to StartKeyboardHook: not touched after this
  if (hook != nullptr) {
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr) {
        if (!OnHookThreadMessage(msg)) break;
        continue;
      }
      DispatchMessageA(&msg);
    }
    if (receiver != nullptr) DestroyWindow(receiver);
    // A class a library registered outlives the library: a later copy at another address
    // would find this one's window procedure.
    UnregisterClassA(kActivationWindowClass, Lib().instance);
    if (g_installedHook) UnhookWindowsHookEx(g_installedHook);
    g_installedHook = nullptr;
    if (g_heldTimer != 0) KillTimer(nullptr, g_heldTimer);
    g_heldTimer = 0;
    // A key held as another key when the hook goes: its target must not stay down, and the
    // source's release will no longer be seen.
    try {
      Side().translator.ReleaseAllHeld();
    } catch (...) {
      // No memory for the events: nothing else could send them either.
    }
  }
  FreeLibraryAndExitThread(module, 0);
}

void SetHookSideLink(LoaderLink* link) {
  Side().port.SetLink(link);
}

void ForgetHookSideForeground() {
  Side().translator.ForgetForeground();
}

void ReleaseHookSide() {
  if (g_side == nullptr) return;
  g_side->~KeyboardSide();
  g_side = nullptr;
}

}  // namespace keyhook

// The hook procedure itself stays at global scope: it is the library's export.
using namespace keyhook;

extern "C" LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam != 0 && g_side != nullptr) {
    try {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      g_hookStamp.store(event->time, std::memory_order_relaxed);  // the watchdog's one sign
      if ((event->flags & LLKHF_INJECTED) && event->dwExtraInfo == kProbeMark) return 1;
      g_keyState.Forget();
      const bool consumed = g_side->translator.HandleEvent(event->vkCode, event->flags,
                                                           event->dwExtraInfo, event->scanCode,
                                                           event->time);
      WatchHeldKeys();
      if (consumed) {
#ifndef NDEBUG
        // Debug builds only: a kernel call per replay, and Windows asks programs to keep
        // debugger output to a minimum.
        OutputDebugStringA("OH, SHIT!!\n");
#endif
        return 1;
      }
    } catch (...) {
      // Nothing on this path is known to throw; should anything, the event passes unchanged.
    }
  }
  return CallNextHookEx(g_installedHook, code, wParam, lParam);
}
