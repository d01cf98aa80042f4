// The translator's stage of chords: a mapped chord is swallowed and its targets replayed in its
// place. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// Also the gate of every kind of mapping that a chord starts (its targets, or a text): a press
// of a key that no mapping starts with passes without asking the key state, and a chord typed
// with a Windows key held is the user's Windows shortcut.
class ChordStage {
 public:
  ChordStage(KeyOutput& output, const HeldKeyStage& held) : output_(&output), held_(&held) {}

  // Next when the chord passed the gate but has no targets: a text may be mapped to it (the
  // modifiers it was looked up with are the output's KeyDownModifiers).
  KeyVerdict Handle(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
    // Most keys typed: a press of a key that no mapping starts with, outside a replay.
    if (!released && !scheme.MapsKey(vk) && !output_->Replaying()) return KeyVerdict::Pass;
    return HandleMapped(vk, released, scheme);
  }
  // A chord typed as a key is (a key tapped, TapHoldStage): the modifiers the user holds stay
  // down and go with it, the chord's own are added. Under way until the output's EndReplay.
  void Type(KeyChord chord);
  // A chord typed exactly as it was pressed (a first step of two, swallowed meanwhile): what
  // the user holds now is let go or pressed around it; its key is left down when the user
  // still holds it (its release is the user's). Over at once: the key went by already.
  void Retype(KeyChord chord, bool keyStillDown);
  // A mapping's chords replayed for a press with modifiers (a second step), as a chord's
  // targets are: under way until the output's EndReplay.
  void Replay(ModifierFlags modifiers, const std::uint32_t* targets, std::size_t count);
  // The Shift, Ctrl and Alt of a press: the key state, and the keys held as those.
  ModifierFlags ReadModifiers();
  // A chord pressed with a Windows key held is the user's Windows shortcut.
  bool WindowsKeyDown() {
    KeyPort& port = output_->Port();
    return port.IsKeyDown(kVkLWin) || port.IsKeyDown(kVkRWin);
  }

 private:
  KeyVerdict HandleMapped(std::uint16_t vk, bool released, const SchemeSnapshot& scheme);
  void ReplayTarget(const Hands& hands, KeyChord target, bool release = true);

  KeyOutput* output_;
  const HeldKeyStage* held_;
};
