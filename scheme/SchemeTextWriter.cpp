// The text form's writer: code-page strings and texts quoted, and the export of a whole scheme.
// The chords within are SchemeChordText.cpp's; the reader is SchemeTextReader.cpp.
#include "SchemeText.h"

#include <cstdio>
#include <initializer_list>

#include "MappingText.h"
#include "SchemeTextParts.h"

namespace {

using scheme_text::Cat;
using scheme_text::DecodeUtf8;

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
  // every record has one of the five texts, so export and import give back its bytes.
  if (scheme_text::IsTapHoldForm(m)) return MappingForm::kTapHold;
  if (IsLaunchMapping(m) && only(kModLaunch)) return MappingForm::kLaunch;
  if ((source.modifiers & kModHeld) && m.targets.size() == 1 && only(kModHeld)) {
    return MappingForm::kHeld;
  }
  if ((source.modifiers & kModText) && only(kModText)) return MappingForm::kText;
  if (IsTwoStepMapping(m)) return MappingForm::kTwoSteps;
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
    case MappingForm::kLaunch:
      return ChordToSchemeText(
          {source.vk, static_cast<ModifierFlags>(source.modifiers & ~kModLaunch)});
    case MappingForm::kTwoSteps: {
      const TwoStep steps = TwoStepOf(m);
      return Cat({ChordToSchemeText(steps.first), ", ", ChordToSchemeText(steps.second)});
    }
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
    } else if (form == MappingForm::kLaunch) {
      text += Cat({MappingVerb(m) == LaunchVerb::kRun ? " run " : " open ",
                   QuoteText(LaunchCommand(m))});
    } else {
      // Of two steps, the first target is the second step, written with the source.
      const std::size_t first = form == MappingForm::kTwoSteps ? 1 : 0;
      for (std::size_t i = first; i < m.targets.size(); ++i) {
        text += i == first ? " " : ", ";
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
