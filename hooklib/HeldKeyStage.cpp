#include "HeldKeyStage.h"

namespace {

// Right Shift goes out extended as in a replay (see KeyOutput::SendModifier).
bool HeldExtended(std::uint16_t vk) {
  return IsExtendedKey(vk) || vk == kVkRShift;
}

KeyEvent ReleaseOf(std::uint16_t target) {
  return {target, true, HeldExtended(target), kOwnEventMark};
}

}  // namespace

KeyVerdict HeldKeyStage::ContinueHeld(std::uint16_t vk, bool released) {
  if (owedCount_ != 0) SettleOwed();
  const int h = Find(vk);
  if (h < 0) return KeyVerdict::Next;
  if (!released) return Press(h, false);
  Release(vk);
  return KeyVerdict::Consume;
}

void HeldKeyStage::NoteUserRelease(int slot) {
  for (int i = 0; i < count_; ++i) {
    if (ModifierSlot(held_[i].target) == slot) held_[i].down = false;
  }
  // The user's own key of that slot is up for the system: nothing of ours is left to let go.
  for (int i = owedCount_; i-- > 0;) {
    if (ModifierSlot(owed_[i]) == slot) Forgive(owed_[i]);
  }
}

KeyVerdict HeldKeyStage::StartHeld(std::uint16_t vk, std::uint8_t target, bool mayUnlockCaps) {
  held_[count_++] = {vk, target, false};
  Forgive(target);  // down again by this press: its release is the source's now
  // Caps Lock's lock may be on from elsewhere: from another program, or from a window of
  // higher integrity in front, where the hook is not called. Held here, its press never
  // reaches the system, so the user could not turn the lock off in this program; it goes off
  // first, by one tap of ours, in the same call as the target's press.
  const bool unlock =
      mayUnlockCaps && vk == kVkCapital && output_->Port().IsKeyToggled(kVkCapital);
  return Press(count_ - 1, unlock);
}

int HeldKeyStage::Find(std::uint16_t source) const {
  for (int i = 0; i < count_; ++i) {
    if (held_[i].source == source) return i;
  }
  return -1;
}

KeyVerdict HeldKeyStage::Press(int index, bool unlockCaps) {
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
  KeyEvent events[3];
  std::size_t n = 0;
  if (unlockCaps) {
    events[n++] = {kVkCapital, false, false, kOwnEventMark};
    events[n++] = {kVkCapital, true, false, kOwnEventMark};
  }
  events[n++] = {target, false, HeldExtended(target), kOwnEventMark};
  const std::size_t inserted = output_->SendKeys(events, n);
  if (inserted < n) {
    // Input is blocked: the target is not down, and the source's release lets go of nothing.
    // A Caps Lock pressed without its release is let go.
    held_[index].down = false;
    if (unlockCaps && inserted == 1) output_->SendKeys(&events[1], 1);
    output_->Port().ReportReplayCut(inserted, n);
  }
  return KeyVerdict::Consume;
}

void HeldKeyStage::SendRelease(std::uint16_t target) {
  // Exactly the release the real key would make: a modifier pressed and let go alone is the
  // user's own gesture here, not one of ours to mask.
  const int slot = ModifierSlot(target);
  if (slot >= 0) output_->NoteModifierUp(slot);
  const KeyEvent event = ReleaseOf(target);
  if (output_->SendKeys(&event, 1) == 0) Owe(target);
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

void HeldKeyStage::Owe(std::uint16_t target) {
  for (int i = 0; i < owedCount_; ++i) {
    if (owed_[i] == target) return;
  }
  // Full (only after many targets let go unheard): the oldest has had its chances.
  if (owedCount_ == kMaxOwed) Forgive(owed_[0]);
  owed_[owedCount_++] = target;
}

void HeldKeyStage::Forgive(std::uint16_t target) {
  for (int i = 0; i < owedCount_; ++i) {
    if (owed_[i] != target) continue;
    for (int j = i + 1; j < owedCount_; ++j) owed_[j - 1] = owed_[j];
    --owedCount_;
    return;
  }
}

std::size_t HeldKeyStage::SendAllReleases(KeyEvent* events, std::size_t& inserted) {
  std::size_t n = 0;
  for (int i = count_ - 1; i >= 0; --i) {
    const std::uint16_t target = held_[i].target;
    const int slot = ModifierSlot(target);
    if (slot >= 0) output_->NoteModifierUp(slot);
    events[n++] = ReleaseOf(target);
    Forgive(target);
  }
  count_ = 0;
  // An owed key the key state says is up went up after all (our release, or the user's key).
  for (int i = 0; i < owedCount_; ++i) {
    if (output_->Port().IsKeyDown(owed_[i])) events[n++] = ReleaseOf(owed_[i]);
  }
  owedCount_ = 0;
  inserted = n > 0 ? output_->SendKeys(events, n) : 0;
  return n;
}

void HeldKeyStage::ReleaseAll() {
  KeyEvent events[kMaxHeldKeys + kMaxOwed];
  std::size_t inserted = 0;
  const std::size_t n = SendAllReleases(events, inserted);
  if (inserted >= n) return;
  for (std::size_t i = inserted; i < n; ++i) Owe(events[i].vk);
  output_->Port().ReportReplayCut(inserted, n);
}

void HeldKeyStage::LetGoUnheard() {
  KeyEvent events[kMaxHeldKeys + kMaxOwed];
  std::size_t inserted = 0;
  const std::size_t n = SendAllReleases(events, inserted);
  for (std::size_t i = 0; i < n; ++i) Owe(events[i].vk);
}

void HeldKeyStage::SettleOwed() {
  KeyEvent events[kMaxHeldKeys + kMaxOwed];
  std::size_t n = 0;
  for (int i = 0; i < owedCount_; ++i) {
    if (output_->Port().IsKeyDown(owed_[i])) events[n++] = ReleaseOf(owed_[i]);
  }
  owedCount_ = 0;
  if (n == 0) return;
  const std::size_t inserted = output_->SendKeys(events, n);
  for (std::size_t i = inserted; i < n; ++i) Owe(events[i].vk);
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

ModifierFlags HeldKeyStage::PressedModifiers() const {
  // A held key's modifier counts as soon as it is sent: Windows brings the key state up to date
  // only once the system has worked off the event, which may be after the next key.
  ModifierFlags word = TargetModifiers(false) | TargetModifiers(true);
  KeyPort& port = output_->Port();
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(word & m.flag) && port.IsKeyDown(m.generic)) word |= m.flag;
  }
  return word;
}

ModifierKeysDown HeldKeyStage::WithoutTargets(ModifierKeysDown down) const {
  auto without = [&down](std::uint16_t target) {
    const int slot = ModifierSlot(target);
    if (slot >= 0) down = static_cast<ModifierKeysDown>(down & ~(1u << slot));
  };
  for (int i = 0; i < count_; ++i) without(held_[i].target);
  for (int i = 0; i < owedCount_; ++i) without(owed_[i]);
  return down;
}
