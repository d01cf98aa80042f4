// Following the application in front: one activation step, shared by the shell hook and the
// keyboard side. Win32.
#pragma once

#include <windows.h>

#include "SharedState.h"

// The window came to the front: resolve its program, and publish its scheme or withdraw
// (closing this process's active scheme). Touches nothing without a view of the block.
void RunActivationStep(HWND window, bool lookUpAgain = false) noexcept;

// The full path of a process's program (at most 259 bytes, terminated), or false.
// From the first module of a module snapshot:
bool ExecutableFromSnapshot(DWORD processId, char (&path)[kSharedFieldSize]);
// From the process's image name, for processes whose modules cannot be read:
bool ExecutableFromImageName(DWORD processId, char (&path)[kSharedFieldSize]);
// The image name first, then the snapshot.
bool ResolveExecutable(DWORD processId, char (&path)[kSharedFieldSize]);
