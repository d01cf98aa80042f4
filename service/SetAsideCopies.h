// Program files that the installer moved aside because another process still held them (a
// loaded TavrelLib.dll cannot be replaced or deleted, only renamed): "<program>.<n>.old" in the
// programs' folder, <n> a decimal number. They go once nothing holds them any more.
#pragma once

#include <string>
#include <string_view>

// Whether a file name (no folder) is such a copy of one of the four programs; letter case is
// ignored, as the file system ignores it.
bool IsSetAsideCopyName(std::string_view name);

#ifdef _WIN32
// Deletes the set-aside copies in a folder (ending in a backslash) that nothing holds any more;
// the held ones stay for a later try. Answers how many were deleted.
int RemoveSetAsideCopies(const std::string& folder);
#endif
