#include "HeldKeyStage.h"

namespace {

// Right Shift goes out extended as in a replay (see KeyOutput::SendModifier).
bool HeldExtended(std::uint16_t vk) {
  return IsExtendedKey(vk) || vk == kVkRShift;
}

}  // namespace

KeyVerdict HeldKeyStage::ContinueHeld(std::uint16_t vk, bool released) {
  const int h = Find(vk);
  if (h < 0) return KeyVerdict::Next;
  if (!released) return Press(h);
  Release(vk);
  return KeyVerdict::Consume;
}

void HeldKeyStage::NoteUserRelease(int slot) {
  for (int i = 0; i < count_; ++i) {
    if (ModifierSlot(held_[i].target) == slot) held_[i].down = false;
  }
}

KeyVerdict HeldKeyStage::StartHeld(std::uint16_t vk, std::uint8_t target) {
  held_[count_++] = {vk, target, false};
  return Press(count_ - 1);
}

int HeldKeyStage::Find(std::uint16_t source) const {
  for (int i = 0; i < count_; ++i) {
    if (held_[i].source == source) return i;
  }
  return -1;
}

KeyVerdict HeldKeyStage::Press(int index) {
  // The target counts as a key the user holds: a modifier among them for chords typed
  // meanwhile and for what a replay lets go of and restores, any other key as a key pressed.
  const std::uint16_t target = held_[index].target;
  held_[index].down = true;
  const int slot = ModifierSlot(target);
  if (slot >= 0) {
    output_->NoteModifierDown(slot);
  } else {
    output_->NoteKeyReached();
  }
  const KeyEvent event{target, false, HeldExtended(target), kOwnEventMark};
  if (output_->SendKeys(&event, 1) == 0) {
    // Input is blocked: the target is not down, and the source's release lets go of nothing.
    held_[index].down = false;
    output_->Port().ReportReplayCut(0, 1);
  }
  return KeyVerdict::Consume;
}

void HeldKeyStage::SendRelease(std::uint16_t target) {
  // Exactly the release the real key would make: a modifier pressed and let go alone is the
  // user's own gesture here, not one of ours to mask.
  const int slot = ModifierSlot(target);
  if (slot >= 0) output_->NoteModifierUp(slot);
  const KeyEvent event{target, true, HeldExtended(target), kOwnEventMark};
  output_->SendKeys(&event, 1);
}

bool HeldKeyStage::Release(std::uint16_t source) {
  const int h = Find(source);
  if (h < 0) return false;
  const std::uint16_t target = held_[h].target;
  for (int i = h + 1; i < count_; ++i) held_[i - 1] = held_[i];
  --count_;
  SendRelease(target);
  return true;
}

void HeldKeyStage::ReleaseAll() {
  KeyEvent events[kMaxHeldKeys];
  int n = 0;
  for (int i = count_ - 1; i >= 0; --i) {
    const std::uint16_t target = held_[i].target;
    const int slot = ModifierSlot(target);
    if (slot >= 0) output_->NoteModifierUp(slot);
    events[n++] = {target, true, HeldExtended(target), kOwnEventMark};
  }
  count_ = 0;
  if (n > 0) output_->SendKeys(events, static_cast<std::size_t>(n));
}

ModifierFlags HeldKeyStage::HeldTargetModifiers(bool rightHand) const {
  ModifierFlags word = 0;
  for (int i = 0; i < count_; ++i) {
    const int slot = ModifierSlot(held_[i].target);
    if (!held_[i].down || slot < 0 || ((slot & 1) != 0) != rightHand) continue;
    word |= slot < 2 ? kModShift : slot < 4 ? kModCtrl : kModAlt;
  }
  return word;
}

ModifierKeysDown HeldKeyStage::WithoutTargets(ModifierKeysDown down) const {
  for (int i = 0; i < count_; ++i) {
    const int slot = ModifierSlot(held_[i].target);
    if (slot >= 0) down = static_cast<ModifierKeysDown>(down & ~(1u << slot));
  }
  return down;
}
