#include "PathText.h"

#include <cstdint>

std::size_t FindLastSeparator(std::string_view path, LeadBytePredicate isLeadByte) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (isLeadByte && isLeadByte(byte) && i + 1 < path.size()) {
      ++i;  // the trail byte may have any value
    } else if (byte == '\\') {
      last = i;
    }
  }
  return last;
}

std::string FirstCommandLineArgument(std::string_view commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::string_view rest = commandLine.substr(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(commandLine.substr(0, commandLine.find_first_of(" \t")));
}

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool LongNameMatches(std::string_view name, std::string_view pattern) {
  // The usual backtracking match: on a mismatch the last "*" takes one more byte.
  std::size_t n = 0, p = 0;
  std::size_t starAt = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::wstring FolderObjectName(std::wstring_view prefix, std::wstring_view foldedFolderPath) {
  std::wstring_view path = foldedFolderPath;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 code units
  for (const wchar_t c : path) {
    for (const unsigned byte : {static_cast<unsigned>(c) & 0xFFu, (static_cast<unsigned>(c) >> 8) & 0xFFu}) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
  }
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring name(prefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}
