// The tray service: its window, menu and message loop. Win32.
#pragma once

#include <windows.h>

// Registers the class, creates the hidden window (which adds the icon), starts the hooks and
// pumps messages until "E&xit". Returns the program's exit code.
int RunService(HINSTANCE instance);

// The first two steps of RunService: the class and the hidden window with its icon. Null when
// the window cannot be made.
HWND CreateServiceWindow(HINSTANCE instance);
