// How one launch of a mapped chord is started. Win32.
#pragma once

#include <windows.h>

#include <string>

// Runs the command line (verb 1) or opens the address (verb 2) as the signed-in user, never
// elevated, in the user's profile folder, on the calling thread (which it may keep for
// seconds). False with the reason, the system's or why it was refused.
bool StartLaunch(int verb, const std::wstring& command, std::wstring& reason);

// The system's text for an error code, on one line, with the code.
std::wstring SystemReason(DWORD code);
