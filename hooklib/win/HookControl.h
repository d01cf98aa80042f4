// The hook control and keyboard hook exports of TavrelLib.dll. Win32.
#pragma once

#include <windows.h>

#include "TavrelLib.h"

// Messages to the service window besides 1025 and 1026: the watchdog put in a new keyboard hook
// (wParam: how long keys went unseen before, in ms; lParam: how long before that the old hook
// was last heard from, in ms), or could not (the hooks are then off); or the hook's thread
// itself hangs: it left the re-install unanswered for 5 s (the keyboard hook is then off, and
// EndHook gives the thread up without waiting; the next StartHook makes new threads).
inline constexpr UINT kHookRestored = WM_USER + 3;
inline constexpr UINT kHookLost = WM_USER + 4;
inline constexpr UINT kHookHung = WM_USER + 9;

extern "C" {
// Installs the keyboard and shell hooks after writing the module path and rebuilding the index;
// does nothing while they run.
TAVREL_API void StartHook();
// Removes the hooks; does nothing while stopped.
TAVREL_API void EndHook();
// 1 while the keyboard hook is installed, else 0 (also after the watchdog found it gone and
// could not install it again, or found its thread hanging).
TAVREL_API int GetHookStatus();
// The pause chord from the next StartHook on (with Ctrl, Pause and Break are one key to it); a
// vk of 0 means none, and none there is until this is called. Called on the service thread.
TAVREL_API void SetPauseChord(WORD vk, WORD modifiers);
// Turns all remapping off (paused non-zero) or on again, as the pause chord does: the hook
// thread lets go of held keys and tells the service window (kRemapPaused, kRemapResumed). Every
// start begins unpaused. Does nothing while stopped.
TAVREL_API void PauseRemapping(int paused);
// After the session was locked, taken over remotely or the machine resumed: the held modifiers
// are read again, a replay under way ends, and the hook is checked as the watchdog does.
TAVREL_API void ResyncHook();
// The session is being locked: every key held as another is let go now, as the lock screen
// will hide the sources' releases from the hook.
TAVREL_API void ReleaseHeldKeys();
// The next launch that the keyboard hook handed over (kLaunchWaiting, 1032, says one waits):
// its verb (1 run, 2 open) and its command, terminated, in a buffer of capacity characters.
// 1 when one was taken, 0 when none waits, -1 for one that was dropped (the queue was full, or
// it does not fit the buffer). Called on the service thread; the launches are this process's
// own, whoever posted the message.
TAVREL_API int TakeLaunch(int* verb, wchar_t* command, int capacity);
// Now and then, off the hook's thread: the index is rebuilt when a program whose scheme names it
// through a junction, a subst or a mapped drive has moved (an update in place retargets the
// junction), so that its scheme goes on matching.
TAVREL_API void RefreshSchemeIndex();
// The low-level keyboard hook: replays mapped chords in the application in front.
TAVREL_API LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
}
