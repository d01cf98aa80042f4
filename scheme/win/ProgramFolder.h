// Whether the system's ANSI code page can spell the running program's folder. Win32.
#pragma once

#include <string>

// The program's folder (UTF-16, with its trailing backslash) when its narrow path does not
// round-trip to the wide one: some character of it has no form in the ANSI code page, and the
// narrow path that every file of the system goes by names no folder (it holds "?" there).
// Empty when the narrow path is exact.
std::wstring UnspellableProgramFolder();
