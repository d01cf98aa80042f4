// The program of a process, as the library resolves it for the window in front. Win32.
#pragma once

#include <windows.h>

#include "SharedState.h"

// The full path of a process's program (at most 259 bytes, terminated), or false; false for
// process id 0 in ResolveExecutable.
// From the first module of a module snapshot:
bool ExecutableFromSnapshot(DWORD processId, char (&path)[kSharedFieldSize]);
// From the process's image name, for processes whose modules cannot be read:
bool ExecutableFromImageName(DWORD processId, char (&path)[kSharedFieldSize]);
// The image name first, then the snapshot.
bool ResolveExecutable(DWORD processId, char (&path)[kSharedFieldSize]);

// The process whose program a window stands for: the window's own, except for the frame
// ("ApplicationFrameWindow" of ApplicationFrameHost.exe) in which Windows shows a packaged
// application, which stands for the process of its "Windows.UI.Core.CoreWindow" child. 0 when
// it is not known: no such window (0, or gone), or a frame without that child yet.
DWORD WindowProgramProcess(HWND window);
// The program of the window in front, as the shell hook, the keyboard side and the scheme tool
// all resolve it: ResolveExecutable of WindowProgramProcess.
bool ResolveWindowExecutable(HWND window, char (&path)[kSharedFieldSize]);
