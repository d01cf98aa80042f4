// What the service records about a replay that went in only in part. Win32.
#pragma once

// The library's message 1027: inserted of total events of one replay went in (input was
// blocked for the rest) and the keys that part left pressed were released. One line in the log.
void RecordReplayCut(unsigned inserted, unsigned total);

// Writes one line to the service's log. Called on the service's thread, never the hook's.
void WriteServiceLog(const wchar_t* line);
