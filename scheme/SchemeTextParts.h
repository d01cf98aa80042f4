// The small text helpers that the chord texts and the scheme text share. Internal to the text
// form.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "KeyChord.h"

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

// A fault inside one line: its byte offset and what is wrong.
struct TextFault {
  std::size_t offset = 0;
  std::string message;
};

// A key tapped or held (SchemeTextTapHold.cpp): "tap Esc, held Left Ctrl after 150 ms".
// StartsTapHold: the targets at pos are of this form. ParseTapHold reads them from pos, the
// keyword's place, up to the description; pos ends after them. The source keeps its modifiers
// (check names them).
bool StartsTapHold(std::string_view line, std::size_t pos);
bool ParseTapHold(std::string_view line, std::size_t& pos, KeyMapping& mapping, TextFault& fault);
// The written form fits the mapping's every bit: export and import give back its bytes.
bool IsTapHoldForm(const KeyMapping& mapping);
// " tap Esc, held Left Ctrl" and its " after N ms", as the line writes them after the "=".
std::string TapHoldText(const KeyMapping& mapping);

}  // namespace scheme_text
