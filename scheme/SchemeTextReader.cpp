// The text form's reader: a whole scheme's text, line by line (UTF-8, or UTF-16 with its
// byte-order mark), its quoted strings and texts, and a message with the line and column of
// each fault. The chords within are SchemeChordText.cpp's; the writer is SchemeTextWriter.cpp.
#include "SchemeText.h"

#include "MappingText.h"
#include "SchemeTextParts.h"

namespace {

using scheme_text::Cat;
using scheme_text::DecodeUtf8;
using scheme_text::HexDigit;
using scheme_text::IsSpace;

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

// A quoted text at line[pos] == '"', up to its closing quote: escape takes a '^' and what
// follows it, character one UTF-8 character (its position, length and code point); each moves
// on or gives the fault. On success pos is just after the closing quote.
template <typename Escape, typename Character>
bool ParseQuoted(std::string_view line, std::size_t& pos, LineFault& fault, Escape escape,
                 Character character) {
  const std::size_t open = pos++;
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
      if (!escape()) return false;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(line, pos, cp);
    if (len == 0) {
      fault = {pos, "the text is not UTF-8 here"};
      return false;
    }
    if (!character(len, cp)) return false;
    pos += len;
  }
}

// A quoted string starting at line[pos] == '"'. On success pos is just after the closing quote.
bool ParseString(std::string_view line, std::size_t& pos, const CodePage& codePage,
                 std::string& bytes, LineFault& fault) {
  bytes.clear();
  const auto escape = [&] {
    const int hi = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
    const int lo = pos + 2 < line.size() ? HexDigit(line[pos + 2]) : -1;
    if (hi < 0 || lo < 0) {
      fault = {pos, "'^' must be followed by two hexadecimal digits (^5E is ^ itself)"};
      return false;
    }
    bytes += static_cast<char>(hi * 16 + lo);
    pos += 3;
    return true;
  };
  const auto character = [&](std::size_t len, char32_t) {
    if (len == 1) {
      bytes += line[pos];
      return true;
    }
    std::string converted;
    if (!codePage.FromUtf8(line.substr(pos, len), converted)) {
      fault = {pos, Cat({"'", line.substr(pos, len), "' cannot be written in ", codePage.Name()})};
      return false;
    }
    bytes += converted;
    return true;
  };
  return ParseQuoted(line, pos, fault, escape, character);
}

// The quoted text of a text or launch mapping at line[pos] == '"': UTF-16 code units, not
// code-page bytes, so any character is taken. ^HH is the unit 0x00HH, ^uHHHH any unit (a lone surrogate
// too). On success pos is just after the closing quote.
bool ParseTextString(std::string_view line, std::size_t& pos, std::u16string& units,
                     LineFault& fault) {
  units.clear();
  const auto escape = [&] {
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
    return true;
  };
  const auto character = [&](std::size_t, char32_t cp) {
    AppendUtf16(units, cp);
    return true;
  };
  return ParseQuoted(line, pos, fault, escape, character);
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

// A word of the mapping syntax (held, text, run, open) in any letter case, ending where a blank, a quote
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
  // Two steps: "Ctrl+K, Ctrl+C".
  const std::size_t comma = line.find(',', pos);
  const bool twoSteps = comma < eq;
  KeyChord source, second;
  if (!ParseChordAt(line, pos, twoSteps ? comma : eq, source, fault)) return false;
  if (twoSteps) {
    if (const std::size_t more = line.find(',', comma + 1); more < eq) {
      fault = {more, "a source has at most two steps"};
      return false;
    }
    if (!ParseChordAt(line, comma + 1, eq, second, fault)) return false;
  }
  mapping.source = PackChord(source);
  pos = SkipSpace(line, eq + 1);
  if (twoSteps && (StartsWithWord(line, pos, "held") || StartsWithWord(line, pos, "text") ||
                   scheme_text::StartsTapHold(line, pos))) {
    fault = {pos, "a source of two steps has chords as its targets"};
    return false;
  }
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
  const bool run = StartsWithWord(line, pos, "run");
  const bool open = !run && StartsWithWord(line, pos, "open");
  if (run || open || StartsWithWord(line, pos, "text")) {
    const std::string_view word = run ? "run" : open ? "open" : "text";
    pos = SkipSpace(line, pos + word.size());
    if (pos >= line.size() || line[pos] != '"') {
      fault = {pos, run    ? std::string("expected the command line in quotes after 'run'")
                    : open ? std::string("expected the address in quotes after 'open'")
                           : std::string("expected the text in quotes after 'text'")};
      return false;
    }
    std::u16string units;
    if (!ParseTextString(line, pos, units, fault)) return false;
    if (run || open) {
      mapping.source = LaunchSource(source);
      mapping.targets = LaunchTargets(run ? LaunchVerb::kRun : LaunchVerb::kOpen, units);
    } else {
      mapping.source = TextSource(source);
      mapping.targets = TextTargets(units);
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
  if (twoSteps) mapping = TwoStepMapping({source, second}, mapping.targets, "");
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
