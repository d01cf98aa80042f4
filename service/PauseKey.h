// The pause chord of the setting PauseKey (REG_SZ under HKCU\Software\Tavrel): the chord that
// turns all remapping off and on again. Platform-free.
#pragma once

#include <optional>
#include <string>

#include "KeyChord.h"

// Without the value: Ctrl+Alt+Pause, which the hook sees as Ctrl+Alt+Break.
inline constexpr char kDefaultPauseKey[] = "Ctrl+Alt+Pause";

enum class PauseKeySource {
  kDefault,  // no value
  kChosen,   // the value names a chord
  kNone,     // the value is empty: no chord
  kRefused,  // the value names no chord the hook can see: no chord, and the user is told
};

struct PauseKeySetting {
  PauseKeySource source = PauseKeySource::kDefault;
  KeyChord chord;      // vk 0 for none
  std::string reason;  // kRefused: why, in the text form's words
};

// value: the value as UTF-8, or nothing when there is none. A value that names no chord is
// refused rather than taken for the default: the user chose some other chord, perhaps because
// the default is taken, and is told where the service reports (its log and About).
PauseKeySetting ReadPauseKey(const std::optional<std::string>& value);
