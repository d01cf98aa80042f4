// The small text helpers that the chord texts and the scheme text's reader and writer share.
// Internal to the text form.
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

// Length of the UTF-8 character at s[i], or 0 when it is not one (overlong forms, surrogates
// and values above U+10FFFF are not); its code point in cp.
inline std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) return cp = b0, 1;
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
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
