// The text of a key tapped or held: "tap Esc, held Left Ctrl after 150 ms".
#include <string>

#include "SchemeText.h"
#include "SchemeTextParts.h"

namespace scheme_text {

namespace {

std::size_t Blanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && IsSpace(line[pos])) ++pos;
  return pos;
}

// A keyword of the form in any letter case, followed by a blank, a quote or the line's end.
bool KeywordAt(std::string_view line, std::size_t pos, std::string_view keyword) {
  if (pos > line.size() || line.size() - pos < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = line[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  const std::size_t end = pos + keyword.size();
  return end == line.size() || IsSpace(line[end]) || line[end] == '"' || line[end] == '#';
}

bool ChordIn(std::string_view line, std::size_t begin, std::size_t end, KeyChord& chord,
             TextFault& fault) {
  std::size_t offset = 0;
  if (!ParseChordText(line.substr(begin, end - begin), chord, fault.message, offset)) {
    fault.offset = begin + offset;
    return false;
  }
  return true;
}

}  // namespace

bool StartsTapHold(std::string_view line, std::size_t pos) { return KeywordAt(line, pos, "tap"); }

bool ParseTapHold(std::string_view line, std::size_t& pos, KeyMapping& mapping, TextFault& fault) {
  pos = Blanks(line, pos + 3);
  const std::size_t comma = line.find_first_of(",\"#", pos);
  if (comma == std::string_view::npos || line[comma] != ',') {
    fault = {comma == std::string_view::npos ? line.size() : comma,
             "expected ', held' and the key held after the chord tapped"};
    return false;
  }
  TapHold t;
  if (!ChordIn(line, pos, comma, t.tap, fault)) return false;
  if (t.tap.modifiers & ~(kModShift | kModCtrl | kModAlt)) {
    fault = {pos, "the chord tapped takes Shift, Ctrl and Alt only"};
    return false;
  }
  pos = Blanks(line, comma + 1);
  if (!KeywordAt(line, pos, "held")) {
    fault = {pos, "expected 'held' and the key held after the chord tapped"};
    return false;
  }
  pos = Blanks(line, pos + 4);
  // The key's name ends at "after", a description or a comment.
  std::size_t end = line.find_first_of("\"#", pos);
  if (end == std::string_view::npos) end = line.size();
  std::size_t after = std::string_view::npos;
  for (std::size_t i = pos + 1; i < end; ++i) {
    if (IsSpace(line[i - 1]) && KeywordAt(line, i, "after")) {
      after = i;
      break;
    }
  }
  KeyChord held;
  if (!ChordIn(line, pos, after == std::string_view::npos ? end : after, held, fault)) {
    return false;
  }
  if (held.modifiers != 0) {
    fault = {pos, "the key held is one key, without modifiers"};
    return false;
  }
  t.held = held.vk;
  pos = after == std::string_view::npos ? end : Blanks(line, after + 5);
  if (after != std::string_view::npos) {
    std::size_t digits = pos;
    unsigned value = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && value <= 65535) {
      value = value * 10 + static_cast<unsigned>(line[digits] - '0');
      ++digits;
    }
    if (digits == pos || value == 0 || value > 65535) {
      fault = {pos, "expected the tap time in ms after 'after' (1 to 65535)"};
      return false;
    }
    pos = Blanks(line, digits);
    if (!KeywordAt(line, pos, "ms")) {
      fault = {pos, "expected 'ms' after the tap time"};
      return false;
    }
    pos += 2;
    t.tapMs = static_cast<std::uint16_t>(value);
  }
  mapping.source = TapHoldSource(UnpackChord(mapping.source));
  mapping.targets = TapHoldTargets(t);
  return true;
}

bool IsTapHoldForm(const KeyMapping& m) {
  if (!IsTapHoldMapping(m)) return false;
  const TapHold t = TapHoldOf(m);
  const ModifierFlags extra = UnpackChord(m.source).modifiers & ~(kModTapHold | 7);
  return extra == 0 && t.tap.vk != 0 && t.held != 0;
}

std::string TapHoldText(const KeyMapping& m) {
  const TapHold t = TapHoldOf(m);
  std::string text = Cat({" tap ", ChordToSchemeText(t.tap), ", held ",
                          ChordToSchemeText({t.held, 0})});
  if (t.tapMs != 0) text += Cat({" after ", std::to_string(t.tapMs), " ms"});
  return text;
}

}  // namespace scheme_text
