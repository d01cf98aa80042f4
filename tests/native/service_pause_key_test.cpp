// The pause chord as the setting PauseKey names it: the default without a value, none for an
// empty one, and a refusal with its reason for anything the hook could never see.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PauseKey.h"

namespace {

struct PauseKeyCase {
  std::optional<std::string> value;
  PauseKeySource source;
  KeyChord chord;
  const char* reason;  // a part of it
};

TEST(PauseKey, TheValueNamesTheChordNoneOrIsRefusedWithItsReason) {
  const PauseKeyCase cases[] = {
      {std::nullopt, PauseKeySource::kDefault, {0x13, kModCtrl | kModAlt}, ""},
      {"Ctrl+Shift+F12", PauseKeySource::kChosen, {0x7B, kModCtrl | kModShift}, ""},
      {" alt + pause ", PauseKeySource::kChosen, {0x13, kModAlt}, ""},
      {"Ctrl+Alt+Break", PauseKeySource::kChosen, {0x03, kModCtrl | kModAlt}, ""},
      {"Scroll Lock", PauseKeySource::kChosen, {0x91, 0}, ""},
      {"", PauseKeySource::kNone, {}, ""},
      {"  ", PauseKeySource::kNone, {}, ""},
      {"Ctrl+Alt+Pasue", PauseKeySource::kRefused, {}, "unknown key name 'Pasue'"},
      {"Ctrl+Alt+", PauseKeySource::kRefused, {}, "a key name is missing"},
      {"Ctrl+Alt+Left Shift", PauseKeySource::kRefused, {}, "Left Shift is held with a key"},
      {"Ctrl+Right Win", PauseKeySource::kRefused, {}, "Right Win is held with a key"},
      {"Mod0x08+F12", PauseKeySource::kRefused, {}, "only Shift, Ctrl and Alt"},
  };
  for (const PauseKeyCase& c : cases) {
    SCOPED_TRACE(c.value.value_or("(no value)"));
    const PauseKeySetting setting = ReadPauseKey(c.value);
    EXPECT_EQ(setting.source, c.source);
    EXPECT_EQ(setting.chord, c.chord);
    EXPECT_NE(setting.reason.find(c.reason), std::string::npos) << setting.reason;
    EXPECT_EQ(setting.reason.empty(), c.source != PauseKeySource::kRefused) << setting.reason;
  }
}

}  // namespace
