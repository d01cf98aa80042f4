#include "AltGrStage.h"

KeyVerdict AltGrStage::Handle(std::uint16_t vk, bool released, std::uint32_t scanCode,
                              std::uint32_t time) {
  if (state_ == State::Kept) {
    state_ = State::Idle;
    if (vk == kVkRMenu && !released && time - keptAt_ <= kAltGrPairMs) {
      // The pair: Right Alt goes on to the held keys; the Ctrl never reaches the system.
      state_ = State::Swallowed;
      return KeyVerdict::Next;
    }
    // No Right Alt came with it: the Ctrl goes out as the system's own left Ctrl, before this
    // key, and counts as the user's.
    const int slot = ModifierSlot(kVkLControl);
    output_->NoteUserModifier(slot, false);
    const KeyEvent ctrl{kVkLControl, false, false, kOwnEventMark};
    output_->Port().SendKeys(&ctrl, 1);
  }
  if (vk != kVkLControl || scanCode != kAltGrCtrlScan) return KeyVerdict::Next;
  if (state_ == State::Swallowed) {
    if (released) state_ = State::Idle;
    return KeyVerdict::Consume;
  }
  if (released || !RightAltHeldHere()) return KeyVerdict::Next;
  state_ = State::Kept;
  keptAt_ = time;
  return KeyVerdict::Consume;
}

bool AltGrStage::RightAltHeldHere() {
  for (int i = 0; i < held_->Count(); ++i) {
    if (held_->Keys()[i].source == kVkRMenu) return true;
  }
  // The scheme that Right Alt's press will meet: this Ctrl's own look at the window in front.
  const SchemeSnapshot* scheme = scheme_->Follow();
  // Tapped or held, Right Alt goes the same way: its press opens a decision, and once held it
  // is a held key.
  return scheme != nullptr &&
         (scheme->HeldTarget(kVkRMenu) != 0 || scheme->TapHoldOf(kVkRMenu) != nullptr) &&
         held_->Count() < HeldKeyStage::kMaxHeldKeys;
}
