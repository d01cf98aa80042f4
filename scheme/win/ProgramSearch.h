// A run mapping's command line as the Run box takes it: %NAME% expanded, the program found as a
// full path, on PATH or in App Paths, and the rest its arguments. Win32.
#pragma once

#include <string>

struct FoundCommand {
  std::wstring program;    // the program file's full path; empty when not found
  std::wstring arguments;  // what follows the program on the command line
  std::wstring named;      // the program as the command line names it (for messages)
};

// False when no program is found (then named says what was looked for).
bool FindCommandProgram(const std::wstring& commandLine, FoundCommand& found);

// %NAME% of the process's environment expanded; a name that is not defined stays as written.
std::wstring ExpandVariables(const std::wstring& text);
