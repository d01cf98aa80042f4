// PowerToys' key codes: reading a profile's key lists, their names, and which can be chords here.
#include "ProfileKeyCodes.h"

#include "SchemeText.h"

namespace km_profile {

// Works in two passes: the first checks the syntax and fills codes, the second sorts them.
// "162;67" gives the codes 162 and 67, the Ctrl flag, handed set and 67 as the one key. An empty
// text, a space or a semicolon at either end gives false, and the list may then hold the codes
// read so far, unsorted.
bool ParseKeyList(const std::string& text, KeyList& list) {
  list = KeyList{};
  std::size_t i = 0;
  while (true) {
    unsigned code = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      code = code * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after each digit, so the multiplication cannot overflow however long the number
      // is.
      if (code > 0xFFFF) return false;
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    list.codes.push_back(code);
    if (i == text.size()) break;
    if (text[i] != ';') return false;
    ++i;
  }
  for (unsigned code : list.codes) {
    switch (code) {
      case 0xA0: case 0xA1: list.handed = true; [[fallthrough]];
      case 0x10: list.modifiers |= kModShift; break;
      case 0xA2: case 0xA3: list.handed = true; [[fallthrough]];
      case 0x11: list.modifiers |= kModCtrl; break;
      case 0xA4: case 0xA5: list.handed = true; [[fallthrough]];
      case 0x12: list.modifiers |= kModAlt; break;
      // Kept apart from the modifier flags, since chords have no flag for it.
      case 0x5B: case 0x5C: case kEitherWinCode: list.win = true; break;
      case kDisableCode: list.disable = true; break;
      default:
        // 0 and the codes above 0xFF not handled above end up in unknown; the range also keeps the
        // cast lossless.
        if (code >= 1 && code <= 0xFF) {
          list.keys.push_back(static_cast<std::uint16_t>(code));
        } else {
          list.unknown.push_back(code);
        }
    }
  }
  return true;
}

std::string CodeName(unsigned code) {
  switch (code) {
    case 0x10: return "Shift";
    case 0x11: return "Ctrl";
    case 0x12: return "Alt";
    case kEitherWinCode: return "Win";
    case kDisableCode: return "Disable";
    default:
      if (code >= 1 && code <= 0xFF) {
        return ChordToSchemeText({static_cast<std::uint16_t>(code), 0});
      }
      return "key code " + std::to_string(code);
  }
}

std::string KeyListText(const KeyList& list) {
  std::string text;
  // Piece by piece: GCC 12 warns falsely (-Wrestrict) of "literal" + std::string at -O3.
  for (unsigned code : list.codes) {
    if (!text.empty()) text += '+';
    text += CodeName(code);
  }
  return text;
}

// The first problem found wins, so a list with a Windows key and an unknown code is reported for
// the Windows key only.
std::string ChordProblem(const KeyList& list, bool source) {
  if (list.win) return "a Windows-key chord: chords here have Shift, Ctrl and Alt only";
  if (!list.unknown.empty()) {
    return "key code " + std::to_string(list.unknown[0]) + " is no key that a chord here holds";
  }
  if (list.disable) {
    if (source) return "\"Disable\" is no key to press";
    // "Disable" alone passes although keys is empty, which is why this comes before the test for
    // missing keys.
    return list.codes.size() == 1 ? std::string() : "\"Disable\" stands with other keys";
  }
  if (list.keys.empty()) {
    return source ? "a shortcut of modifier keys alone"
                  : "a remap to a modifier key alone: a replay presses and lets go of it at "
                    "once and cannot hold it down";
  }
  if (list.keys.size() > 1) return "more than one key besides the modifiers";
  return {};
}

// Needs a list with at least one key. An empty ChordProblem is not enough for that: a lone
// "Disable" target passes it without a key.
KeyChord ListChord(const KeyList& list) { return {list.keys[0], list.modifiers}; }

}  // namespace km_profile
