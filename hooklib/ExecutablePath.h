// The program of a process, as the library resolves it for the window in front. Win32.
#pragma once

#include <windows.h>

#include "SharedState.h"

// The full path of a process's program (at most 259 bytes, terminated), or false.
// From the first module of a module snapshot:
bool ExecutableFromSnapshot(DWORD processId, char (&path)[kSharedFieldSize]);
// From the process's image name, for processes whose modules cannot be read:
bool ExecutableFromImageName(DWORD processId, char (&path)[kSharedFieldSize]);
// The image name first, then the snapshot.
bool ResolveExecutable(DWORD processId, char (&path)[kSharedFieldSize]);
