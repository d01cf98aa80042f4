// The texts that remaps type (remapKeysToText, remapShortcutsToText): as UTF-16 code units, or
// with textAsKeys as the chords that type them on the layout, and the description such a
// mapping gets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MappingText.h"
#include "ProfileConverter.h"
#include "ProfileText.h"

namespace km_profile {
namespace {

// A text as the UTF-16 code units a mapping types, line ends as one line feed each (a CR LF
// pair is one line end), which the replay sends as Enter.
std::u16string TextUnits(const std::string& text) {
  const std::vector<char32_t> points = CodePoints(text);
  std::u16string units;
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    if (c == '\r') {
      if (i + 1 < points.size() && points[i + 1] == '\n') ++i;
      c = '\n';
    }
    AppendUtf16(units, c);
  }
  return units;
}

}  // namespace

// Why the text of a remap cannot be typed here; empty when it can, with its units or, with
// textAsKeys, the chords that type it.
std::string Converter::TextProblem(RemapDraft& remap) const {
  if (remap.unicodeText.empty()) return "a remap to an empty text";
  if (options_.textAsKeys) {
    std::string missing;
    if (!TextChords(remap.unicodeText, options_.layout, remap.typed, missing)) {
      return "the text \"" + Printable(remap.unicodeText) + "\" holds " + missing +
             ", which no key of the current keyboard layout types";
    }
    return {};
  }
  remap.units = TextUnits(remap.unicodeText);
  if (remap.units.size() > kMaxTextLength) {
    return "a text of " + std::to_string(remap.units.size()) +
           " characters (UTF-16 code units): a mapping here types at most 1,000";
  }
  return {};
}

// A text's source and targets: its units, or with textAsKeys the chords that type it.
std::uint32_t Converter::TextSourceOf(KeyChord chord) const {
  return options_.textAsKeys ? PackChord(chord) : TextSource(chord);
}
std::vector<std::uint32_t> Converter::TextTargetsOf(const RemapDraft& remap) const {
  return options_.textAsKeys ? remap.typed : TextTargets(remap.units);
}

// "Types "...", in the code page; the text alone when it has no such form.
std::string Converter::Description(const std::string& text) const {
  std::string shown;
  std::size_t count = 0;
  for (char32_t c : CodePoints(text)) {
    if (++count > 40) {
      shown += "...";
      break;
    }
    shown += c < 0x20 || c == 0x7F ? std::string(" ") : Utf8(c);
  }
  std::string bytes;
  if (options_.codePage && options_.codePage->FromUtf8("Types \"" + shown + "\"", bytes)) {
    return bytes;
  }
  return "Types a text";
}

}  // namespace km_profile
