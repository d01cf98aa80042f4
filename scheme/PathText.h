// Byte-level path text rules shared by the folder code. Platform-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether a byte begins a two-byte character of the ANSI code page (IsDBCSLeadByte).
using LeadBytePredicate = bool (*)(unsigned char byte);

// Position of the last backslash of path that is a separator, or npos. The second byte of a
// two-byte character is never taken for one, even when its value is 0x5C.
std::size_t FindLastSeparator(std::string_view path, LeadBytePredicate isLeadByte);

// The first argument of a command line, as the C runtime splits argv[0]: up to the closing
// quote when it begins with one, otherwise up to the first space or tab.
std::string FirstCommandLineArgument(std::string_view commandLine);
