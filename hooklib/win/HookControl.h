// The hook control and keyboard hook exports of TavrelLib.dll. Win32.
#pragma once

#include <windows.h>

#include "TavrelLib.h"

extern "C" {
// Installs the keyboard and shell hooks after writing the module path and rebuilding the index;
// does nothing while they run.
TAVREL_API void StartHook();
// Removes the hooks; does nothing while stopped.
TAVREL_API void EndHook();
// 1 while the keyboard hook is installed, else 0.
TAVREL_API int GetHookStatus();
// The low-level keyboard hook: replays mapped chords in the application in front.
TAVREL_API LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
}
