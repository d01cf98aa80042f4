// The tray service: its window, menu and message loop. Win32.
#pragma once

#include <windows.h>

// Registers the class, creates the hidden window (which adds the icon), starts the hooks and
// pumps messages until "E&xit". Returns the program's exit code.
int RunService(HINSTANCE instance);
