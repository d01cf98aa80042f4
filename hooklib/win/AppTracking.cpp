#include "AppTracking.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "Activation.h"
#include "ExecutablePath.h"
#include "LibState.h"
#include "TavrelLib.h"
#include "WinHandle.h"

namespace {

bool LookUpScheme(const char* executable, char (&schemePath)[kSharedFieldSize], void*) {
  return FindSchemeForApplication(executable, schemePath);
}

// The service's receiver as this process last found it. Finding it walks every message-only
// window of the desktop (under Wine a call into the server for each one's class); asking one
// window's class is a single call. Written by any thread of the host, a whole handle at a time.
std::atomic<HWND> g_receiver{nullptr};

bool IsReceiver(HWND window) {
  char name[sizeof kActivationWindowClass + 1];
  const int n = GetClassNameA(window, name, sizeof name);
  return n == static_cast<int>(sizeof kActivationWindowClass - 1) &&
         std::memcmp(name, kActivationWindowClass, sizeof kActivationWindowClass - 1) == 0;
}

HWND Receiver() {
  HWND receiver = g_receiver.load(std::memory_order_relaxed);
  if (receiver != nullptr && IsReceiver(receiver)) return receiver;
  receiver = FindWindowExA(HWND_MESSAGE, nullptr, kActivationWindowClass, nullptr);
  g_receiver.store(receiver, std::memory_order_relaxed);
  return receiver;
}

}  // namespace

bool RunActivationStep(HWND window, bool lookUpAgain) noexcept {
  try {
    LibState& lib = Lib();
    SharedState state = lib.block.State();
    if (!state.HasBlock()) return true;
    char executable[kSharedFieldSize];
    const bool known = ResolveWindowExecutable(window, executable);
    // The keyboard side follows a withdrawal by the generation, on its own threads.
    ApplyActivation(state, known ? executable : nullptr, LookUpScheme, nullptr, lookUpAgain);
    return known;
  } catch (...) {
    // Nothing may leave into the caller; the block keeps what it had.
    return true;
  }
}

extern "C" LRESULT CALLBACK ShellProc(int code, WPARAM wParam, LPARAM lParam) {
  // Windows reports many activations (a full-screen window's, for one) with the high bit set.
  // This runs inside the program that was activated, on its user-interface thread: looking the
  // program up here would read the index there, and a scheme folder on a slow share would stall
  // every program at every switch. So the window is only handed to the library in the service
  // (posted: no wait), whose loader thread runs the step. No window (0) says nothing; the
  // keyboard side looks at the window in front itself at the next key.
  if ((code == HSHELL_WINDOWACTIVATED || code == HSHELL_RUDEAPPACTIVATED) && wParam != 0) {
    if (HWND receiver = Receiver()) PostMessageA(receiver, kActivationMessage, wParam, 0);
  }
  // Every code goes on to the next hook: other programs' shell hooks stop receiving their
  // notifications otherwise.
  return CallNextHookEx(Lib().shellHook, code, wParam, lParam);
}
