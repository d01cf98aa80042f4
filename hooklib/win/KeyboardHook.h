// The keyboard hook's side of hook control, inside the library. Win32.
#pragma once

#include <windows.h>

#include "KeyChord.h"

// The next key event looks at the window in front again, whichever it is.
void ForgetForegroundWindow();
// Starts the loader thread and the hook thread, and waits until the thread has installed the
// keyboard hook: answers the hook, or null when it could not be installed (nothing then runs).
HHOOK StartKeyboardHook();
// Removes the keyboard hook and ends its thread; the loader ends once the read it may be in
// has returned. Does nothing while stopped.
void EndKeyboardHook();
// True once the watchdog found the hook gone and it could not be installed again.
bool KeyboardHookLost();
// After a time in which the hook may have missed keys: the hook thread re-reads the held
// modifiers and ends a replay under way, and the watchdog checks that the hook still hears.
void ResyncKeyboardHook();
// The session is being locked: the hook thread lets go of every key held as another.
void LetGoOfHeldKeys();
// The pause chord of the next start (see SetPauseChord).
void SetKeyboardPauseChord(KeyChord chord);
// The hook thread pauses or resumes all remapping.
void PauseKeyboardHook(bool paused);
// At the library's unload: the keyboard side's state goes.
void ReleaseKeyboardSide();
