// The hook thread: KeyboardProc, its message pump and the translator (its port to the system
// is HookPort.h). Win32.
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
#include "HookPort.h"
#include "HookControl.h"
#include "HookThreads.h"
#include "HookWatchdog.h"
#include "KeyTranslator.h"
#include "LibState.h"

namespace keyhook {
namespace {

// The port and the translator, made at the first start, not at load: nothing runs in a host
// process that only has the library loaded for the shell hook. Their state outlives a stop, but
// not a hook thread that was abandoned: that one keeps its side, and the next start makes a new
// one.
struct KeyboardSide {
  WinKeyPort port;
  KeyTranslator translator{port};
  // The look at the window in front while a key is held as another (KeyTranslator::WatchHeld):
  // a thread timer of the hook thread's loop, set at the first held press, killed once none is
  // held.
  UINT_PTR heldTimer = 0;
};
alignas(KeyboardSide) unsigned char g_sideStorage[sizeof(KeyboardSide)];
bool g_sideStorageTaken = false;
// The side of the running or next hook thread; set and cleared by the service thread while no
// hook thread runs, read by the hook thread.
KeyboardSide* g_side = nullptr;
constexpr UINT kHeldWatchMs = 100;

// The slot of the hook thread's own HookRun, which KeyboardProc and the receiver's window
// procedure find it by.
DWORD g_runSlot = TLS_OUT_OF_INDEXES;

// True on a hook thread that was abandoned: it must leave alone what the threads started since
// share. False elsewhere (a test calling KeyboardProc itself, say).
bool Abandoned() {
  if (g_runSlot == TLS_OUT_OF_INDEXES) return false;
  const auto* run = static_cast<const HookRun*>(TlsGetValue(g_runSlot));
  return run != nullptr && run->abandoned.load(std::memory_order_acquire);
}

void WatchHeldKeys(KeyboardSide& side) {
  if (side.heldTimer == 0 && side.translator.HeldKeyCount() > 0) {
    side.heldTimer = SetTimer(nullptr, 0, kHeldWatchMs, nullptr);
  }
}

HHOOK InstallHook() {
  const HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, Lib().instance, 0);
  g_hookStamp.store(GetTickCount(), std::memory_order_relaxed);
  return hook;
}

// The modifier keys as the keyboard holds them now, whatever the hook saw.
void ResyncFromKeyboard(KeyboardSide& side) {
  ModifierKeysDown down = 0;
  for (int slot = 0; slot < 6; ++slot) {
    if (GetAsyncKeyState(VK_LSHIFT + slot) < 0) down |= static_cast<ModifierKeysDown>(1u << slot);
  }
  side.port.ForgetKeyState();
  side.translator.Resync(down);
}

// A thread message of the hook thread; false to end its loop.
bool OnHookThreadMessage(const MSG& msg, KeyboardSide& side, HookRun& run) {
  switch (msg.message) {
    case kHookReinstall: {
      // The old hook is gone or hung: taken off whatever it answers, so that two hooks never
      // replay one chord.
      if (const HHOOK old = run.hook.exchange(nullptr)) UnhookWindowsHookEx(old);
      const HHOOK hook = InstallHook();
      run.hook.store(hook);
      if (hook != nullptr) ResyncFromKeyboard(side);
      if (const HWND watch = WatchWindow()) {
        PostMessageA(watch, kWatchReinstalled, hook != nullptr, 0);
      }
      if (hook == nullptr) {
        g_hookLost.store(true, std::memory_order_release);
        return false;
      }
      return true;
    }
    case kHookResync:
      ResyncFromKeyboard(side);
      return true;
    case kHookLetGoHeld:
      // Before the lock screen takes the input: the sources' releases will not be seen.
      side.translator.ReleaseAllHeld();
      side.port.ForgetKeyState();
      return true;
    case WM_TIMER:
      if (msg.wParam == side.heldTimer && side.heldTimer != 0 && !side.translator.WatchHeld()) {
        KillTimer(nullptr, side.heldTimer);
        side.heldTimer = 0;
      }
      // KillTimer leaves a WM_TIMER already posted in the queue: one of a key timer gone is
      // dropped, and the translator itself looks whether its time has come.
      if (side.port.KeyTimer() != 0 && msg.wParam == side.port.KeyTimer()) {
        side.port.KillKeyTimer();
        try {
          side.translator.OnTimer();
          WatchHeldKeys(side);  // a key decided held by its time is watched as every held key
        } catch (...) {
          // No memory for the held key's event: the source's release still lets go.
        }
      }
      side.port.ForgetKeyState();
      return true;
    case kHookPause:
      // The service's word; it hears back as for the chord. A resume takes the modifiers as the
      // keyboard holds them, not as this thread's key state last had them.
      try {
        side.port.ForgetKeyState();
        side.translator.SetPaused(msg.wParam != 0);
        if (msg.wParam == 0) ResyncFromKeyboard(side);
      } catch (...) {
        // No memory for the releases: the state is set, the service is told at the next word.
      }
      return true;
    case kHookDrop:
      if (g_seam) {
        if (const HHOOK hook = run.hook.exchange(nullptr)) UnhookWindowsHookEx(hook);
      }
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
    if (g_side != nullptr && !Abandoned()) {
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
  HookRun& run = *start->run;
  KeyboardSide& side = *g_side;
  TlsSetValue(g_runSlot, &run);
  // The thread's message queue exists before the hook does, so a stop posted at once is kept.
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  // The keys of the whole desktop wait on this thread: it is ahead of ordinary work.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const HHOOK hook = InstallHook();
  run.hook.store(hook);
  // In place before StartHook returns, so that no activation reported after it is lost.
  const HWND receiver = hook != nullptr ? CreateActivationReceiver() : nullptr;
  start->hook = hook;
  SetEvent(start->ready);  // start belongs to StartKeyboardHook: not touched after this
  if (hook == nullptr) FreeLibraryAndExitThread(module, 0);
  // Looked at before each wait too: a thread that wakes from a hang after it was abandoned must
  // not even take the events queued for its hook meanwhile.
  const auto live = [&run] { return !run.abandoned.load(std::memory_order_acquire); };
  while (live() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!live()) break;
    if (msg.hwnd == nullptr) {
      if (!OnHookThreadMessage(msg, side, run)) break;
      continue;
    }
    DispatchMessageA(&msg);
  }
  if (receiver != nullptr) DestroyWindow(receiver);
  if (!live()) {
    // The translator, the class and the timers belong to the threads started since; the hook,
    // unless the service could remove it, goes now (and would with the thread anyway).
    if (const HHOOK own = run.hook.exchange(nullptr)) UnhookWindowsHookEx(own);
    FreeLibraryAndExitThread(module, 0);
  }
  // A class a library registered outlives the library: a later copy at another address would
  // find this one's window procedure.
  UnregisterClassA(kActivationWindowClass, Lib().instance);
  if (const HHOOK own = run.hook.exchange(nullptr)) UnhookWindowsHookEx(own);
  if (side.heldTimer != 0) KillTimer(nullptr, side.heldTimer);
  side.heldTimer = 0;
  // A key held as another key when the hook goes: its target must not stay down, and the
  // source's release will no longer be seen.
  try {
    side.translator.ReleaseAllHeld();
  } catch (...) {
    // No memory for the events: nothing else could send them either.
  }
  FreeLibraryAndExitThread(module, 0);
}

bool PrepareHookSide() {
  if (g_runSlot == TLS_OUT_OF_INDEXES) g_runSlot = TlsAlloc();
  if (g_runSlot == TLS_OUT_OF_INDEXES) return false;
  if (g_side == nullptr) {
    // The storage is taken by the first side for good: an abandoned thread may still use it.
    g_side = g_sideStorageTaken ? new (std::nothrow) KeyboardSide
                                : new (g_sideStorage) KeyboardSide;
    g_sideStorageTaken = true;
  }
  return g_side != nullptr;
}

void SetHookSideLink(LoaderLink* link) {
  if (g_side != nullptr) g_side->port.SetLink(link);
}

void ForgetHookSideForeground() {
  if (g_side != nullptr) g_side->translator.ForgetForeground();
}

void SetHookSidePauseChord(KeyChord chord) {
  if (g_side != nullptr) g_side->translator.SetPauseChord(chord);
}

void AbandonHookThread(HookRun* run) {
  run->abandoned.store(true, std::memory_order_release);
  // Windows lets any thread of the process remove a hook; should it not, the thread's end does.
  if (const HHOOK hook = run->hook.exchange(nullptr)) UnhookWindowsHookEx(hook);
  g_side = nullptr;
}

void ReleaseHookSide() {
  if (g_side == nullptr) return;
  if (g_side == reinterpret_cast<KeyboardSide*>(g_sideStorage)) {
    g_side->~KeyboardSide();
  } else {
    delete g_side;
  }
  g_side = nullptr;
  if (g_runSlot != TLS_OUT_OF_INDEXES) TlsFree(g_runSlot);
  g_runSlot = TLS_OUT_OF_INDEXES;
}

}  // namespace keyhook

// The hook procedure itself stays at global scope: it is the library's export.
using namespace keyhook;

extern "C" LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  // The side is taken once: should the service abandon this thread during the call, the rest of
  // it still works on this thread's own.
  KeyboardSide* const side = g_side;
  if (code == HC_ACTION && lParam != 0 && side != nullptr && !Abandoned()) {
    try {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      // The watchdog's one sign; never dated back by an injector's own time.
      g_hookStamp.store(HookStamp(event->time, GetTickCount()), std::memory_order_relaxed);
      if ((event->flags & LLKHF_INJECTED) && event->dwExtraInfo == kProbeMark) return 1;
      side->port.ForgetKeyState();
      const bool consumed = side->translator.HandleEvent(event->vkCode, event->flags,
                                                         event->dwExtraInfo, event->scanCode,
                                                         event->time);
      WatchHeldKeys(*side);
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
  // The handle is ignored (CallNextHookEx's documentation): the hook in force is this thread's.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
