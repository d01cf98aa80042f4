// Which windows `apps` lists. Win32.
#pragma once

#include <windows.h>

// A window the user can see: visible, and not cloaked by the window manager (a suspended
// packaged application, a shell host, a window on another virtual desktop), which Windows 8 and
// later report as visible though nothing of it is on screen.
bool IsShownWindow(HWND window);
