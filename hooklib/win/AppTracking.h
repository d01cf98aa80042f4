// Following the application in front: one activation step, shared by the shell hook and the
// keyboard side. Win32.
#pragma once

#include <windows.h>

#include "SharedState.h"

// The window came to the front: resolve its program, and publish its scheme or withdraw.
// Touches nothing without a view of the block.
void RunActivationStep(HWND window, bool lookUpAgain = false) noexcept;

// How the program of a process is found: shared with the scheme tool, which shows the paths
// exactly as the library resolves them.
#include "ExecutablePath.h"
