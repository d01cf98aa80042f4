// The pause of all remapping as the service keeps it: the chord of the setting PauseKey, handed
// to the library at each start, and what the tray shows while paused. Win32.
#pragma once

#include <windows.h>

#include <string>

// Reads PauseKey and hands its chord to the library; call before StartHook. Every start is
// unpaused. Answers the log line for a value that names no chord (localTime first), else empty.
std::wstring ApplyPauseKey(const std::wstring& localTime);

// The library's word (kRemapPaused, kRemapResumed); the state of a start or stop otherwise.
void NoteRemapPaused(bool paused);
bool RemapPaused();

// The menu item "Pause remapping": usable while the hooks run, checked while paused.
void ShowPauseInMenu(HMENU menu, bool running);
// The item chosen: the library pauses or resumes, and its word comes back as from the chord.
void TogglePause();

// The About box's lines on the pause: the chord, or why there is none; and "paused" while so.
std::wstring PauseAboutText();
