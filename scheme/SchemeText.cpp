// The text form of a whole scheme: quoted strings in the code page, the export of a scheme and
// the reader of a text, line by line (UTF-8, or UTF-16 with its byte-order mark). The chords
// within are SchemeChordText.cpp's.
#include "SchemeText.h"

#include <cstdio>
#include <initializer_list>

#include "MappingText.h"
#include "SchemeTextParts.h"

namespace {

using scheme_text::Cat;
using scheme_text::HexDigit;
using scheme_text::IsSpace;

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
  if (line.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = line[pos + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c) != word[i]) return false;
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
  if (scheme_text::StartsTapHold(line, pos)) {
    scheme_text::TextFault tapFault;
    if (!scheme_text::ParseTapHold(line, pos, mapping, tapFault)) {
      fault = {tapFault.offset, tapFault.message};
      return false;
    }
    pos = SkipSpace(line, pos);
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
  constexpr ModifierFlags kNamedModifiers = kModShift | kModCtrl | kModAlt;
  const KeyChord source = UnpackChord(m.source);
  const auto only = [&](ModifierFlags mark) {
    for (std::uint32_t t : m.targets) {
      if (UnpackChord(t).modifiers != mark) return false;
    }
    return (source.modifiers & ~(kNamedModifiers | mark)) == 0;
  };
  // The marks decide; what the key path would make of them is check's business. A file's
  // every record has one of the three texts, so export and import give back its bytes.
  if (scheme_text::IsTapHoldForm(m)) return MappingForm::kTapHold;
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
    case MappingForm::kTapHold:
      return ChordToSchemeText(PressedChord(m.source));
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
      text += Cat({" held ", ChordToSchemeText({UnpackChord(m.targets[0]).vk, 0})});
    } else if (form == MappingForm::kText) {
      text += Cat({" text ", QuoteText(TargetUnits(m.targets))});
    } else if (form == MappingForm::kTapHold) {
      text += scheme_text::TapHoldText(m);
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

namespace {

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
