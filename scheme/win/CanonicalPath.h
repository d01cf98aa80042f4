// The form in which the system names a program file. Win32.
#pragma once

#include <string>

// The path of an existing file as the system reports a running program's path: on its real
// volume (the target of a subst drive, the share behind a mapped drive), in long form. False
// when the file cannot be opened (missing, or out of reach): nothing is known beyond the path.
bool CanonicalFilePath(const std::string& path, std::string& canonical);
