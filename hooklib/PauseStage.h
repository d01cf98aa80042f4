// The translator's stage of the pause chord: one chord, looked at before any scheme, turns all
// remapping off and on again. Platform-free.
#pragma once

#include <cstdint>

#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"

// The chord itself never reaches the application: its press, its repeats and its release are
// swallowed, whatever the modifiers are by the release. While paused every other key passes as
// typed, and no later stage sees it.
//
// With Ctrl held, Windows reports Pause as Break (VK_CANCEL, 0x03): a chord of Pause or Break
// with Ctrl is matched by either key, as the hook sees it.
class PauseStage {
 public:
  PauseStage(KeyOutput& output, HeldKeyStage& held) : output_(&output), held_(&held) {}

  // The chord that pauses and resumes; a vk of 0 means none. Modifiers other than Shift, Ctrl
  // and Alt are never pressed together with a key: such a chord is none too. Set at a start of
  // the hook, which is unpaused: a pause ends here without a word (the service ends its own).
  void SetChord(KeyChord chord);
  KeyChord Chord() const { return chord_; }

  // Every event of the keyboard meets it: one or two comparisons for any key but the chord's,
  // here in the header.
  KeyVerdict Handle(std::uint16_t vk, bool released) {
    if (vk == keys_[0] || vk == keys_[1]) return HandleChordKey(vk, released);
    return paused_ ? KeyVerdict::Pass : KeyVerdict::Next;
  }

  bool Paused() const { return paused_; }
  // Pausing lets go of every key held as another and ends a replay under way (its release will
  // pass untouched); resuming takes the modifiers as the keyboard holds them, since none was
  // noted meanwhile. Either way the service is told (kRemapPaused, kRemapResumed), also when
  // the state was already so: what it shows follows the last word.
  void SetPaused(bool paused);

 private:
  static constexpr std::uint16_t kNoKey = 0xFFFF;  // no key of the system has this code
  KeyVerdict HandleChordKey(std::uint16_t vk, bool released);

  KeyOutput* output_;
  HeldKeyStage* held_;
  KeyChord chord_;
  std::uint16_t keys_[2] = {kNoKey, kNoKey};  // the keys the chord is typed with
  bool paused_ = false;
  bool chordDown_ = false;  // the chord was pressed and its key is not yet let go
};
