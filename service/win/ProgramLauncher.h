// The programs and addresses that mapped chords ask for, started on threads of the service's
// own, as the signed-in user and never elevated. Win32.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Posted to the service window by a launch thread that failed (no parameters: the failures
// wait in the service's own memory).
inline constexpr UINT kLaunchFailed = WM_APP + 0x61;

struct LaunchFailure {
  int verb;              // 1 run, 2 open; 0 one the hook could not queue (too many waiting)
  std::wstring command;  // as the mapping holds it
  std::wstring reason;   // the system's, or why the service refused
};

// On the service thread, for kLaunchWaiting: takes every launch that the keyboard hook handed
// over and starts each on a thread of its own, which never waits on the service thread.
void StartWaitingLaunches(HWND serviceWindow);
// On the service thread, for kLaunchFailed: the failures reported since the last call.
std::vector<LaunchFailure> TakeLaunchFailures();
