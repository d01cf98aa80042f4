// Installing and removing the hooks.
#include <windows.h>

#include <string>

#include "HookControl.h"
#include "KeyboardHook.h"
#include "LibState.h"

extern "C" int GetHookStatus() {
  return Lib().keyboardHook != nullptr ? 1 : 0;
}

extern "C" void StartHook() {
  if (GetHookStatus() == 1) return;
  LibState& lib = Lib();
  try {
    // A path cut at the buffer's end would name some other folder for the schemes and for the
    // index the rebuild writes: the hooks then stay off.
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(lib.instance, path, MAX_PATH + 1);
    if (length == 0 || length >= MAX_PATH) return;
    lib.block.State().SetModulePath(path);
    if (!lib.schemeFolder.SetPath(path) || !lib.schemeFolder.SubFolder("Schemes")) return;
  } catch (...) {
    return;
  }
  RebuildSchemeIndex();
  // The first key looks up the application in front, which may have changed while stopped.
  ForgetForegroundWindow();
  lib.keyboardHook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, lib.instance, 0);
  // Lets the keyboard side notice a saved scheme without a file system call per key.
  if (lib.keyboardHook != nullptr) lib.schemeWatch.Start(lib.schemeFolder.Path());
  // After a failed keyboard hook a later start runs again: one shell hook is enough.
  if (lib.shellHook == nullptr) {
    lib.shellHook = SetWindowsHookExA(WH_SHELL, ShellProc, lib.instance, 0);
  }
}

extern "C" void EndHook() {
  LibState& lib = Lib();
  // A shell hook left from a start whose keyboard hook failed goes too.
  if (lib.keyboardHook == nullptr && lib.shellHook == nullptr) return;
  if (lib.keyboardHook != nullptr) UnhookWindowsHookEx(lib.keyboardHook);
  if (lib.shellHook != nullptr) UnhookWindowsHookEx(lib.shellHook);
  lib.keyboardHook = nullptr;
  lib.shellHook = nullptr;
  lib.schemeWatch.Stop();
}
