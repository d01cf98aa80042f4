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

void RunActivationStep(HWND window, bool lookUpAgain) noexcept {
  try {
    LibState& lib = Lib();
    SharedState state = lib.block.State();
    if (!state.HasBlock()) return;
    char executable[kSharedFieldSize];
    const bool known = ResolveWindowExecutable(window, executable);
    // The keyboard side follows a withdrawal by the generation, on its own threads.
    ApplyActivation(state, known ? executable : nullptr, LookUpScheme, nullptr, lookUpAgain);
  } catch (...) {
    // A hook must not let anything out into its host; the block keeps what it had.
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
