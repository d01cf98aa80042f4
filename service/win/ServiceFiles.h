// The service's files: the folder it runs from, its log, and the editor it starts. Win32.
#pragma once

#include <windows.h>

#include <string>

// The service's own folder, with its backslash; empty when it cannot be told for certain.
std::string GetModuleDirectory();
// The local time as the log writes it: 2027-01-03 10:45:00.
std::wstring LocalTimeText();
// One line at the end of Tavrel.log in the Schemes folder (UTF-8). A log that cannot be written
// loses the line; the tooltip and the About box still count the event.
void WriteLogLine(const std::wstring& line);
// Starts the editor beside the service, with the service's /lang: switch, on a thread of its
// own; a missing editor does nothing visible.
void LaunchEditor(HWND owner);
