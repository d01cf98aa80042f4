#include "PauseKey.h"

#include <utility>

#include "SchemeText.h"

namespace {

bool IsModifierKey(std::uint16_t vk) {
  return (vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5) || vk == 0x5B || vk == 0x5C;
}

PauseKeySetting Refused(std::string reason) {
  return {PauseKeySource::kRefused, {}, std::move(reason)};
}

}  // namespace

PauseKeySetting ReadPauseKey(const std::optional<std::string>& value) {
  std::string text = value.value_or(kDefaultPauseKey);
  if (text.find_first_not_of(" \t") == std::string::npos) return {PauseKeySource::kNone, {}, {}};
  KeyChord chord;
  std::string error;
  std::size_t offset = 0;
  if (!ParseChordText(text, chord, error, offset)) return Refused(error);
  // The hook takes Shift, Ctrl, Alt and the Windows keys as what is held with a key, never as
  // the key itself, and builds a chord of Shift, Ctrl and Alt alone.
  if (IsModifierKey(chord.vk)) {
    return Refused(ChordToSchemeText({chord.vk, 0}) +
                   " is held with a key, not pressed as one: the chord needs another key");
  }
  if (chord.modifiers & ~(kModShift | kModCtrl | kModAlt)) {
    return Refused("only Shift, Ctrl and Alt can be held with the key");
  }
  return {value ? PauseKeySource::kChosen : PauseKeySource::kDefault, chord, {}};
}
