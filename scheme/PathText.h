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

// Whether a file's long name matches a search pattern as the system's file search means it,
// on that name alone: "*" any run of bytes, "?" any one byte, ASCII letters in either case,
// every other byte itself. FindFirstFile also matches a file's short alias, so that
// "*.kbs" finds "Notepad.kbs~" (alias NOTEPA~1.KBS) and "a.kbsold"; this tells them apart.
// On double-byte names "*.ext" is safe: no code page's second byte is a full stop, so the
// bytes of a trailing ".ext" are whole characters.
bool LongNameMatches(std::string_view name, std::string_view pattern);

// The name of a kernel object that stands for one folder: prefix, then a hash of the folder's
// full path (case-folded by the caller; a trailing separator names the same folder), so that
// any length of path and any character fits an object name, where a backslash would stand for
// a namespace.
std::wstring FolderObjectName(std::wstring_view prefix, std::wstring_view foldedFolderPath);

// The first argument of a command line, as the C runtime splits argv[0]: up to the closing
// quote when it begins with one, otherwise up to the first space or tab.
std::string FirstCommandLineArgument(std::string_view commandLine);
