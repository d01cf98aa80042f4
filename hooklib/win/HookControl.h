// The hook control and keyboard hook exports of TavrelLib.dll. Win32.
#pragma once

#include <windows.h>

#include "TavrelLib.h"

// Messages to the service window besides 1025 and 1026: the watchdog put in a new keyboard hook
// (wParam: how long keys went unseen before, in ms; lParam: how long before that the old hook
// was last heard from, in ms), or could not (the hooks are then off).
inline constexpr UINT kHookRestored = WM_USER + 3;
inline constexpr UINT kHookLost = WM_USER + 4;

extern "C" {
// Installs the keyboard and shell hooks after writing the module path and rebuilding the index;
// does nothing while they run.
TAVREL_API void StartHook();
// Removes the hooks; does nothing while stopped.
TAVREL_API void EndHook();
// 1 while the keyboard hook is installed, else 0 (also after the watchdog found it gone and
// could not install it again).
TAVREL_API int GetHookStatus();
// After the session was locked, taken over remotely or the machine resumed: the held modifiers
// are read again, a replay under way ends, and the hook is checked as the watchdog does.
TAVREL_API void ResyncHook();
// The session is being locked: every key held as another is let go now, as the lock screen
// will hide the sources' releases from the hook.
TAVREL_API void ReleaseHeldKeys();
// The low-level keyboard hook: replays mapped chords in the application in front.
TAVREL_API LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
}
