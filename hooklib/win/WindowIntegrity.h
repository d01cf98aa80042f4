// Whether the keyboard hook hears the window in front. Win32.
#pragma once

#include <windows.h>

// True when the window's process runs at a higher integrity level than this one (an elevated
// program beside a service that is not): Windows then calls no low-level hook of ours for its
// keys and drops our synthesized events for it without a word. False when it cannot be told
// (no such window, a process that cannot be opened or whose token cannot be read): then the
// window counts as heard, as before. A few kernel calls, no file: run on the loader thread.
bool HookCannotHear(HWND window);
