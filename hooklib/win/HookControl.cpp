// Installing and removing the hooks.
#include <windows.h>

#include <string>

#include "HookControl.h"
#include "KeyboardHook.h"
#include "LibState.h"

extern "C" int GetHookStatus() {
  return Lib().keyboardHook != nullptr && !KeyboardHookLost() ? 1 : 0;
}

extern "C" void ResyncHook() {
  if (Lib().keyboardHook != nullptr) ResyncKeyboardHook();
}

extern "C" void ReleaseHeldKeys() {
  if (Lib().keyboardHook != nullptr) LetGoOfHeldKeys();
}

extern "C" void SetPauseChord(WORD vk, WORD modifiers) {
  SetKeyboardPauseChord(KeyChord{vk, modifiers});
}

extern "C" void PauseRemapping(int paused) {
  if (Lib().keyboardHook != nullptr) PauseKeyboardHook(paused != 0);
}

extern "C" void StartHook() {
  if (GetHookStatus() == 1) return;
  // A keyboard hook the watchdog lost: its threads go before the new start.
  if (Lib().keyboardHook != nullptr) EndHook();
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
  // The keyboard hook runs on a thread of the library's own, not on the caller's: that thread
  // never waits on a file (see KeyboardHook.cpp). The shell hook stays on the caller's thread.
  lib.keyboardHook = StartKeyboardHook();
  // After a failed keyboard hook a later start runs again: one shell hook is enough.
  if (lib.shellHook == nullptr) {
    lib.shellHook = SetWindowsHookExA(WH_SHELL, ShellProc, lib.instance, 0);
  }
}

extern "C" void EndHook() {
  LibState& lib = Lib();
  // A shell hook left from a start whose keyboard hook failed goes too.
  if (lib.keyboardHook == nullptr && lib.shellHook == nullptr) return;
  // The keyboard hook's thread removes it and ends; EndKeyboardHook waits for that.
  if (lib.keyboardHook != nullptr) EndKeyboardHook();
  if (lib.shellHook != nullptr) UnhookWindowsHookEx(lib.shellHook);
  lib.keyboardHook = nullptr;
  lib.shellHook = nullptr;
}
