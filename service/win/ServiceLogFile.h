// The service's log file, Tavrel.log in the Schemes folder, and the folder it is found by.
// Win32.
#pragma once

#include <string>

// The service's own folder, with its backslash; empty when it cannot be told for certain.
std::string GetModuleDirectory();

// The local time as the log's lines begin with it.
std::wstring LocalTimeText();

// One line at the end of Tavrel.log in the Schemes folder (UTF-8). A log that cannot be written
// loses the line; the tooltip and the About box still count the event.
void WriteLogLine(const std::wstring& line);
