// The text of one chord: the names of keys and modifiers, the canonical text a chord is written
// as, and the reader of a chord text.
#include <cstdio>

#include "SchemeText.h"
#include "SchemeTextParts.h"

namespace {

using scheme_text::Cat;
using scheme_text::HexDigit;
using scheme_text::IsSpace;

struct KeyName {
  std::uint16_t vk;
  const char* name;
};

// The canonical name of each named key, searched in this order. The first group are the named
// keys of the editor's chord texts (the arrows as its arrow characters); the others are names
// that do not depend on the keyboard layout, where the chord text would ask the layout.
// (A table: its rows are alike in shape, as the aliases' are.)
constexpr KeyName kNames[] = {
    {0x14, "Caps Lock"},  {0x21, "Page Up"},       {0x22, "Page Down"},     {0x23, "End"},
    {0x24, "Home"},       {0x25, "\u2190"},        {0x26, "\u2191"},        {0x27, "\u2192"},
    {0x28, "\u2193"},     {0x2D, "Insert"},        {0x2E, "Delete"},        {0x6A, "Multiple"},
    {0x6B, "Add"},        {0x6C, "Separator"},     {0x6D, "Subtract"},      {0x6E, "Decimal"},
    {0x6F, "Divide"},     {0x90, "Number Lock"},   {0x91, "Scroll Lock"},   {0x0D, "Enter"},
    {0x20, "Space"},      {0x08, "Backspace"},     {0x09, "Tab"},           {0x0C, "Clear"},
    {0x13, "Pause"},      {0x1B, "Esc"},           {0x29, "Select"},        {0x2A, "Print"},
    {0x2B, "Execute"},    {0x2C, "Print Screen"},  {0x2F, "Help"},          {0x5B, "Left Win"},
    {0x5C, "Right Win"},  {0x5D, "Apps"},          {0x5F, "Sleep"},         {0xA0, "Left Shift"},
    {0xA1, "Right Shift"}, {0xA2, "Left Ctrl"},    {0xA3, "Right Ctrl"},    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},  {0xBA, "Semicolon"},     {0xBB, "Equals"},        {0xBC, "Comma"},
    {0xBD, "Minus"},      {0xBE, "Period"},        {0xBF, "Slash"},         {0xC0, "Backquote"},
    {0xDB, "Left Bracket"}, {0xDC, "Backslash"},   {0xDD, "Right Bracket"}, {0xDE, "Quote"},
    {0xE2, "OEM 102"},    {0x03, "Break"},  // Pause as Windows reports it with Ctrl held
    // Modifiers of either hand (held targets) and the media and browser keys.
    {0x10, "Shift"},      {0x11, "Ctrl"},          {0x12, "Alt"},           {0xA6, "Browser Back"},
    {0xA7, "Browser Forward"}, {0xA8, "Browser Refresh"}, {0xA9, "Browser Stop"},
    {0xAA, "Browser Search"}, {0xAB, "Browser Favorites"}, {0xAC, "Browser Home"},
    {0xAD, "Volume Mute"}, {0xAE, "Volume Down"},  {0xAF, "Volume Up"},     {0xB0, "Next Track"},
    {0xB1, "Previous Track"}, {0xB2, "Stop Media"}, {0xB3, "Play Pause"},   {0xB4, "Mail"},
    {0xB5, "Media Select"}, {0xB6, "App 1"},       {0xB7, "App 2"},
};

// Other spellings the reader takes; the writer never uses them.
constexpr KeyName kAliases[] = {
    {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x1B, "Escape"},
    {0x03, "Cancel"},  // VK_CANCEL: Pause as Windows reports it with Ctrl held
};

constexpr std::uint16_t kNamedModifiers = kModShift | kModCtrl | kModAlt;

std::string Hex(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, value > 0xFF ? "0x%04X" : "0x%02X", value);
  return buffer;
}

// Lower-case ASCII, spaces and tabs left out: the form in which names are compared.
std::string Normalize(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsSpace(c)) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  }
  return out;
}

// "0x" and one to four hexadecimal digits (leading zeros aside), normalized text.
bool ParseHex(const std::string& text, std::uint16_t& value) {
  if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return false;
  unsigned v = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
    if (v > 0xFFFF) return false;
  }
  value = static_cast<std::uint16_t>(v);
  return true;
}

// Decimal 1..max with no sign or leading zero.
bool ParseSmallNumber(std::string_view text, unsigned max, unsigned& value) {
  if (text.empty() || text.size() > 2 || text[0] == '0') return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

bool ParseKeyName(std::string_view text, std::uint16_t& vk) {
  const std::string n = Normalize(text);
  if (n.size() == 1 && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= '0' && n[0] <= '9'))) {
    vk = static_cast<std::uint16_t>(n[0] >= 'a' ? n[0] - 0x20 : n[0]);
    return true;
  }
  unsigned number = 0;
  if (n.size() > 1 && n[0] == 'f' && ParseSmallNumber(std::string_view(n).substr(1), 24, number)) {
    vk = static_cast<std::uint16_t>(0x6F + number);
    return true;
  }
  if (n.size() == 4 && n.compare(0, 3, "num") == 0 && n[3] >= '0' && n[3] <= '9') {
    vk = static_cast<std::uint16_t>(0x60 + (n[3] - '0'));
    return true;
  }
  if (ParseHex(n, vk)) return true;
  for (const KeyName& k : kNames) {
    if (Normalize(k.name) == n) return vk = k.vk, true;
  }
  for (const KeyName& k : kAliases) {
    if (Normalize(k.name) == n) return vk = k.vk, true;
  }
  return false;
}

std::string KeyToText(std::uint16_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x70 && vk <= 0x87) return Cat({"F", std::to_string(vk - 0x6F)});
  if (vk >= 0x60 && vk <= 0x69) return Cat({"Num ", std::to_string(vk - 0x60)});
  for (const KeyName& k : kNames) {
    if (k.vk == vk) return k.name;
  }
  return Hex(vk);
}
}  // namespace

std::string ChordToSchemeText(KeyChord chord) {
  std::string text;
  if (chord.modifiers & kModCtrl) text += "Ctrl+";
  if (chord.modifiers & kModShift) text += "Shift+";
  if (chord.modifiers & kModAlt) text += "Alt+";
  if (const unsigned extra = chord.modifiers & ~kNamedModifiers & 0xFFFF) {
    text += Cat({"Mod", Hex(extra), "+"});
  }
  return text + KeyToText(chord.vk);
}

bool ParseChordText(std::string_view text, KeyChord& chord, std::string& error,
                    std::size_t& errorOffset) {
  KeyChord result;
  std::size_t start = 0;
  bool seenMod = false;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    std::size_t b = start;
    while (b < end && IsSpace(text[b])) ++b;
    std::size_t e = end;
    while (e > b && IsSpace(text[e - 1])) --e;
    const std::string_view part = text.substr(b, e - b);
    errorOffset = part.empty() ? start : b;
    if (part.empty()) {
      error = plus == std::string_view::npos && start > 0 ? "a key name is missing after '+'"
                                                          : "a key name is missing";
      return false;
    }
    if (plus == std::string_view::npos) {
      if (!ParseKeyName(part, result.vk)) {
        error = Cat({"unknown key name '", part, "'"});
        return false;
      }
      chord = result;
      return true;
    }
    const std::string n = Normalize(part);
    std::uint16_t bit = 0;
    std::uint16_t value = 0;
    if (n == "ctrl") {
      bit = kModCtrl;
    } else if (n == "shift") {
      bit = kModShift;
    } else if (n == "alt") {
      bit = kModAlt;
    } else if (n.compare(0, 3, "mod") == 0 && ParseHex(n.substr(3), value)) {
      if (value == 0 || (value & kNamedModifiers)) {
        error = "Mod0xHH holds the modifier bits other than Shift, Ctrl and Alt (0x07); write "
                "those by name";
        return false;
      }
      if (seenMod) {
        error = "modifier bits written twice";
        return false;
      }
      seenMod = true;
      result.modifiers |= value;
    } else {
      std::uint16_t vk = 0;
      error = ParseKeyName(part, vk)
                  ? Cat({"'", part, "' is a key, not a modifier: the key comes last"})
                  : Cat({"unknown modifier '", part, "' (Ctrl, Shift, Alt or Mod0xHH)"});
      return false;
    }
    if (bit) {
      if (result.modifiers & bit) {
        error = Cat({part, " is written twice"});
        return false;
      }
      result.modifiers |= bit;
    }
    start = plus + 1;
  }
}
