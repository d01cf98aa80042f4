// Following the application in front: the activation step, which the loader thread of the
// keyboard side runs, and the shell hook, which only hands activated windows to it. Win32.
#pragma once

#include <windows.h>

#include "SharedState.h"

// Where the shell hook hands an activated window: a message-only window of this class on the
// keyboard hook's thread in the service, posted this message with the window as wParam.
inline constexpr char kActivationWindowClass[] = "TavrelLibActivation";
inline constexpr UINT kActivationMessage = WM_APP + 1;

// The window came to the front: resolve its program, and publish its scheme or withdraw (also
// when the program is unknown). Touches nothing without a view of the block. False when the
// program could not be told, so that a later look may succeed (a packaged application's frame
// before its application's window is in it).
bool RunActivationStep(HWND window, bool lookUpAgain = false) noexcept;

// How the program of a process is found: shared with the scheme tool, which shows the paths
// exactly as the library resolves them.
#include "ExecutablePath.h"
