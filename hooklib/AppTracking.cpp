#include "AppTracking.h"

#include <windows.h>

#include "Activation.h"
#include "ExecutablePath.h"
#include "LibState.h"
#include "TavrelLib.h"
#include "WinHandle.h"

namespace {

bool LookUpScheme(const char* executable, char (&schemePath)[kSharedFieldSize], void*) {
  return FindSchemeForApplication(executable, schemePath);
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
  if (code == HSHELL_WINDOWACTIVATED || code == HSHELL_RUDEAPPACTIVATED) {
    RunActivationStep(reinterpret_cast<HWND>(wParam));
  }
  // Every code goes on to the next hook: other programs' shell hooks stop receiving their
  // notifications otherwise.
  return CallNextHookEx(Lib().shellHook, code, wParam, lParam);
}
