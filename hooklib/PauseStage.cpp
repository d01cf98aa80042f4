#include "PauseStage.h"

namespace {

constexpr std::uint16_t kVkCancel = 0x03, kVkPause = 0x13;

}  // namespace

void PauseStage::SetChord(KeyChord chord) {
  paused_ = false;
  chordDown_ = false;
  const bool usable = chord.vk != 0 && (chord.modifiers & ~kChordModifiers) == 0;
  chord_ = usable ? chord : KeyChord{};
  keys_[0] = keys_[1] = usable ? chord.vk : kNoKey;
  if (usable && (chord.modifiers & kModCtrl) && (chord.vk == kVkPause || chord.vk == kVkCancel)) {
    keys_[0] = kVkPause;
    keys_[1] = kVkCancel;
  }
}

KeyVerdict PauseStage::HandleChordKey(std::uint16_t, bool released) {
  // The chord's key is let go or repeats: the chord's, whatever is held now (Ctrl let go first
  // turns a held Break into Pause).
  if (chordDown_) {
    if (released) chordDown_ = false;
    return KeyVerdict::Consume;
  }
  const KeyVerdict other = paused_ ? KeyVerdict::Pass : KeyVerdict::Next;
  if (released) return other;
  // Only the chord's own key asks the key state. A Windows key held makes it the user's Windows
  // shortcut, as for every chord.
  KeyPort& port = output_->Port();
  if (held_->PressedModifiers() != chord_.modifiers || port.IsKeyDown(kVkLWin) ||
      port.IsKeyDown(kVkRWin)) {
    return other;
  }
  chordDown_ = true;
  SetPaused(!paused_);
  output_->MaskSwallowedPress();
  return KeyVerdict::Consume;
}

void PauseStage::SetPaused(bool paused) {
  if (paused != paused_) {
    paused_ = paused;
    if (paused) {
      held_->ReleaseAll();
      output_->EndReplay();
    } else {
      ModifierKeysDown down = 0;
      for (int slot = 0; slot < 6; ++slot) {
        const auto vk = static_cast<std::uint16_t>(kVkLShift + slot);
        if (output_->Port().IsKeyDown(vk)) down |= static_cast<ModifierKeysDown>(1u << slot);
      }
      output_->Resync(down);
    }
  }
  output_->Port().Notify(paused ? kRemapPaused : kRemapResumed);
}
