#include "SchemeText.h"

#include "MappingText.h"

#include <cstdio>
#include <initializer_list>

namespace {

void AppendUtf8(std::string& out, char32_t cp);

// Joins texts; also keeps GCC 12's false -Wrestrict of "literal" + std::string out of -O3.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

struct KeyName {
  std::uint16_t vk;
  const char* name;
};

// The canonical name of each named key, searched in this order. The first group are the named
// keys of the editor's chord texts (the arrows as its arrow characters); the others are names
// that do not depend on the keyboard layout, where the chord text would ask the layout.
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
    {0xE2, "OEM 102"},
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
};

constexpr std::uint16_t kNamedModifiers = kModShift | kModCtrl | kModAlt;

std::string Hex(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, value > 0xFF ? "0x%04X" : "0x%02X", value);
  return buffer;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Lower-case ASCII, spaces and tabs left out: the form in which names are compared.
std::string Normalize(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsSpace(c)) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

// Length of the UTF-8 character at s[i], or 0 when it is not one (overlong forms, surrogates
// and values above U+10FFFF are not); its code point in cp.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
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

// A character the writer may put between quotes as it is: one code point, not a control
// character, not one that editors take for a line break or drop unseen.
bool IsPlainCharacter(const std::string& utf8) {
  char32_t cp = 0;
  if (utf8.empty() || DecodeUtf8(utf8, 0, cp) != utf8.size()) return false;
  return cp >= 0xA0 && cp != 0x2028 && cp != 0x2029 && cp != 0xFEFF;
}

void AppendEscape(std::string& out, unsigned char byte) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "^%02X", byte);
  out += buffer;
}

// 1-based character column of a byte offset in a line.
int Column(std::string_view line, std::size_t offset) {
  int column = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

std::size_t SkipSpace(std::string_view line, std::size_t pos) {
  while (pos < line.size() && IsSpace(line[pos])) ++pos;
  return pos;
}

struct LineFault {
  std::size_t offset;
  std::string message;
};

// A quoted string starting at line[pos] == '"'. On success pos is just after the closing quote.
bool ParseString(std::string_view line, std::size_t& pos, const CodePage& codePage,
                 std::string& bytes, LineFault& fault) {
  const std::size_t open = pos++;
  bytes.clear();
  while (true) {
    if (pos >= line.size()) {
      fault = {open, "the quoted text has no closing quote"};
      return false;
    }
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '^') {
      const int hi = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
      const int lo = pos + 2 < line.size() ? HexDigit(line[pos + 2]) : -1;
      if (hi < 0 || lo < 0) {
        fault = {pos, "'^' must be followed by two hexadecimal digits (^5E is ^ itself)"};
        return false;
      }
      bytes += static_cast<char>(hi * 16 + lo);
      pos += 3;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(line, pos, cp);
    if (len == 0) {
      fault = {pos, "the text is not UTF-8 here"};
      return false;
    }
    if (len == 1) {
      bytes += c;
    } else {
      std::string converted;
      if (!codePage.FromUtf8(line.substr(pos, len), converted)) {
        fault = {pos, Cat({"'", line.substr(pos, len), "' cannot be written in ",
                           codePage.Name()})};
        return false;
      }
      bytes += converted;
    }
    pos += len;
  }
}

// The quoted text of a text mapping at line[pos] == '"': UTF-16 code units, not code-page
// bytes, so any character is taken. ^HH is the unit 0x00HH, ^uHHHH any unit (a lone surrogate
// too). On success pos is just after the closing quote.
bool ParseTextString(std::string_view line, std::size_t& pos, std::u16string& units,
                     LineFault& fault) {
  const std::size_t open = pos++;
  units.clear();
  while (true) {
    if (pos >= line.size()) {
      fault = {open, "the quoted text has no closing quote"};
      return false;
    }
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '^') {
      const bool wide = pos + 1 < line.size() && line[pos + 1] == 'u';
      const std::size_t digits = wide ? 4 : 2;
      const std::size_t first = pos + (wide ? 2 : 1);
      unsigned value = 0;
      bool good = first + digits <= line.size();
      for (std::size_t k = 0; good && k < digits; ++k) {
        const int d = HexDigit(line[first + k]);
        good = d >= 0;
        value = value * 16 + static_cast<unsigned>(d);
      }
      if (!good) {
        fault = {pos, "'^' must be followed by two hexadecimal digits, or by u and four (^5E is "
                      "^ itself, ^u00A0 a no-break space)"};
        return false;
      }
      units += static_cast<char16_t>(value);
      pos = first + digits;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(line, pos, cp);
    if (len == 0) {
      fault = {pos, "the text is not UTF-8 here"};
      return false;
    }
    if (cp >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
    pos += len;
  }
}

// After the last item of a line only blanks and a comment may follow.
bool ExpectLineEnd(std::string_view line, std::size_t pos, LineFault& fault) {
  pos = SkipSpace(line, pos);
  if (pos < line.size() && line[pos] != '#') {
    fault = {pos, "unexpected text at the end of the line"};
    return false;
  }
  return true;
}

// A chord between [begin, end) of the line, blanks around it allowed.
bool ParseChordAt(std::string_view line, std::size_t begin, std::size_t end, KeyChord& chord,
                  LineFault& fault) {
  std::string error;
  std::size_t offset = 0;
  if (!ParseChordText(line.substr(begin, end - begin), chord, error, offset)) {
    fault = {begin + offset, error};
    return false;
  }
  return true;
}

// A word of the mapping syntax (held, text) in any letter case, ending where a blank, a quote
// or the line does.
bool StartsWithWord(std::string_view line, std::size_t pos, std::string_view word) {
  if (line.size() - pos < word.size() || Normalize(line.substr(pos, word.size())) != word) {
    return false;
  }
  const std::size_t after = pos + word.size();
  return after == line.size() || IsSpace(line[after]) || line[after] == '"';
}

bool ParseMapping(std::string_view line, std::size_t pos, const CodePage& codePage,
                  KeyMapping& mapping, LineFault& fault) {
  const std::size_t eq = line.find_first_of("=\"#", pos);
  if (eq == std::string_view::npos || line[eq] != '=') {
    fault = {eq == std::string_view::npos ? line.size() : eq,
             "expected '=' between the source chord and its targets"};
    return false;
  }
  KeyChord source;
  if (!ParseChordAt(line, pos, eq, source, fault)) return false;
  mapping.source = PackChord(source);
  pos = SkipSpace(line, eq + 1);
  if (StartsWithWord(line, pos, "held")) {
    // One key, acting as the source key for as long as that is held.
    pos = SkipSpace(line, pos + 4);
    std::size_t end = line.find_first_of(",\"#", pos);
    if (end == std::string_view::npos) end = line.size();
    KeyChord target;
    if (!ParseChordAt(line, pos, end, target, fault)) return false;
    if (target.modifiers != 0) {
      fault = {pos, "a held remap's target is one key, without modifiers"};
      return false;
    }
    if (end < line.size() && line[end] == ',') {
      fault = {end, "a held remap has one target key"};
      return false;
    }
    mapping.source = PackChord({source.vk, static_cast<ModifierFlags>(source.modifiers | kModHeld)});
    mapping.targets.push_back(PackChord({target.vk, kModHeld}));
    pos = SkipSpace(line, end);
    if (pos < line.size() && line[pos] == '"') {
      if (!ParseString(line, pos, codePage, mapping.description, fault)) return false;
    }
    return ExpectLineEnd(line, pos, fault);
  }
  if (StartsWithWord(line, pos, "text")) {
    pos = SkipSpace(line, pos + 4);
    if (pos >= line.size() || line[pos] != '"') {
      fault = {pos, "expected the text in quotes after 'text'"};
      return false;
    }
    std::u16string units;
    if (!ParseTextString(line, pos, units, fault)) return false;
    mapping.source = PackChord({source.vk, static_cast<ModifierFlags>(source.modifiers | kModText)});
    for (char16_t u : units) {
      mapping.targets.push_back(PackChord({static_cast<std::uint16_t>(u), kModText}));
    }
    pos = SkipSpace(line, pos);
    if (pos < line.size() && line[pos] == '"') {
      if (!ParseString(line, pos, codePage, mapping.description, fault)) return false;
    }
    return ExpectLineEnd(line, pos, fault);
  }
  bool needChord = false;  // after a comma
  while (true) {
    pos = SkipSpace(line, pos);
    if (pos >= line.size() || line[pos] == '"' || line[pos] == '#') {
      if (needChord) {
        fault = {pos, "expected a chord after ','"};
        return false;
      }
      break;
    }
    std::size_t next = line.find_first_of(",\"#", pos);
    if (next == std::string_view::npos) next = line.size();
    KeyChord target;
    if (!ParseChordAt(line, pos, next, target, fault)) return false;
    mapping.targets.push_back(PackChord(target));
    pos = next;
    needChord = pos < line.size() && line[pos] == ',';
    if (!needChord) break;
    ++pos;
  }
  pos = SkipSpace(line, pos);
  if (pos < line.size() && line[pos] == '"') {
    if (!ParseString(line, pos, codePage, mapping.description, fault)) return false;
  }
  return ExpectLineEnd(line, pos, fault);
}

bool StartsWithKeyword(std::string_view line, std::size_t pos, std::string_view keyword) {
  if (line.substr(pos, keyword.size()) != keyword) return false;
  const std::size_t after = pos + keyword.size();
  return after == line.size() || IsSpace(line[after]) || line[after] == '"';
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

std::string DisplayText8(std::string_view bytes, const CodePage& codePage) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F || b == '"' || b == '^') {
        AppendEscape(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // The shortest run of bytes that is one character of the code page and comes back to the
    // same bytes; a byte that begins none is written as ^HH, so every byte string has a text.
    bool taken = false;
    for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
      const std::string_view run = bytes.substr(i, len);
      std::string utf8;
      std::string back;
      if (codePage.ToUtf8(run, utf8) && IsPlainCharacter(utf8) && codePage.FromUtf8(utf8, back) &&
          back == run) {
        out += utf8;
        i += len;
        taken = true;
        break;
      }
    }
    if (!taken) {
      AppendEscape(out, b);
      ++i;
    }
  }
  return out;
}

std::string QuoteSchemeString(std::string_view bytes, const CodePage& codePage) {
  return Cat({"\"", DisplayText8(bytes, codePage), "\""});
}

MappingForm SchemeTextForm(const KeyMapping& m) {
  const KeyChord source = UnpackChord(m.source);
  const auto only = [&](ModifierFlags mark) {
    for (std::uint32_t t : m.targets) {
      if (UnpackChord(t).modifiers != mark) return false;
    }
    return (source.modifiers & ~(kNamedModifiers | mark)) == 0;
  };
  // The marks decide; what the key path would make of them is check's business. A file's
  // every record has one of the three texts, so export and import give back its bytes.
  if ((source.modifiers & kModHeld) && m.targets.size() == 1 && only(kModHeld)) {
    return MappingForm::kHeld;
  }
  if ((source.modifiers & kModText) && only(kModText)) return MappingForm::kText;
  return MappingForm::kChords;
}

std::string MappingSourceText(const KeyMapping& m) {
  const KeyChord source = UnpackChord(m.source);
  switch (SchemeTextForm(m)) {
    case MappingForm::kHeld:
      return ChordToSchemeText({source.vk, static_cast<ModifierFlags>(source.modifiers & ~kModHeld)});
    case MappingForm::kText:
      return ChordToSchemeText({source.vk, static_cast<ModifierFlags>(source.modifiers & ~kModText)});
    default:
      return ChordToSchemeText(source);
  }
}

std::string QuoteText(std::u16string_view units) {
  std::string out = "\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      if (cp < 0x20 || cp == 0x7F || cp == '"' || cp == '^') {
        AppendEscape(out, static_cast<unsigned char>(cp));
      } else {
        out += static_cast<char>(cp);
      }
    } else if (cp < 0xA0 || (cp >= 0xD800 && cp < 0xE000) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0xFEFF) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "^u%04X", static_cast<unsigned>(cp));
      out += buffer;
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out + "\"";
}

std::string ExportSchemeText(const std::string& applicationPath,
                             const std::vector<KeyMapping>& mappings, const CodePage& codePage) {
  std::string text =
      Cat({"# Tavrel scheme\napplication ", QuoteSchemeString(applicationPath, codePage), "\n"});
  if (!mappings.empty()) text += "\n";
  for (const KeyMapping& m : mappings) {
    text += Cat({MappingSourceText(m), " ="});
    const MappingForm form = SchemeTextForm(m);
    if (form == MappingForm::kHeld) {
      text += Cat({" held ", KeyToText(UnpackChord(m.targets[0]).vk)});
    } else if (form == MappingForm::kText) {
      text += Cat({" text ", QuoteText(TargetUnits(m.targets))});
    } else {
      for (std::size_t i = 0; i < m.targets.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += ChordToSchemeText(UnpackChord(m.targets[i]));
      }
    }
    if (!m.description.empty()) text += Cat({" ", QuoteSchemeString(m.description, codePage)});
    text += "\n";
  }
  return text;
}

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// PowerShell 5.1 re-encodes "export A.kbs > A.txt" as UTF-16 with a byte-order mark: such a
// text is read as the UTF-8 it stands for. A lone surrogate keeps its three-byte form and an
// odd last byte stays a byte, which no UTF-8 reading takes: each is reported at its line and
// column like any other fault.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u);
  }
  if (i < bytes.size()) out += bytes[i];
  return out;
}

}  // namespace

void ParseSchemeText(std::string_view text, const CodePage& codePage, ParsedScheme& scheme,
                     std::vector<TextError>& errors) {
  scheme = ParsedScheme{};
  std::string decoded;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    decoded = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
    text = decoded;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::size_t pos = SkipSpace(line, 0);
    if (pos >= line.size() || line[pos] == '#') continue;
    LineFault fault;
    bool ok = false;
    if (StartsWithKeyword(line, pos, "application")) {
      pos = SkipSpace(line, pos + 11);
      std::string path;
      if (pos >= line.size() || line[pos] != '"') {
        fault = {pos, "expected the application path in quotes"};
      } else if (ParseString(line, pos, codePage, path, fault) &&
                 ExpectLineEnd(line, pos, fault)) {
        if (scheme.applicationLine != 0) {
          fault = {0, Cat({"a second application line (the first is line ",
                           std::to_string(scheme.applicationLine), ")"})};
        } else {
          scheme.applicationPath = std::move(path);
          scheme.applicationLine = lineNumber;
          ok = true;
        }
      }
    } else {
      KeyMapping mapping;
      if (ParseMapping(line, pos, codePage, mapping, fault)) {
        scheme.mappings.push_back(std::move(mapping));
        scheme.mappingLines.push_back(lineNumber);
        ok = true;
      }
    }
    if (!ok) errors.push_back({lineNumber, Column(line, fault.offset), fault.message});
  }
}
