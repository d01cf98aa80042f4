// The small text helpers that the chord texts and the scheme text share. Internal to the text
// form.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace scheme_text {

// Joins texts; also keeps GCC 12's false -Wrestrict of "literal" + std::string out of -O3.
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t'; }

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace scheme_text
