#include "KeyOutput.h"

#include <utility>

bool IsExtendedKey(std::uint16_t vk) {
  switch (vk) {
    case 0x03:  // VK_CANCEL, Break
    case 0x21:  // VK_PRIOR
    case 0x22:  // VK_NEXT
    case 0x23:  // VK_END
    case 0x24:  // VK_HOME
    case 0x25:  // VK_LEFT
    case 0x26:  // VK_UP
    case 0x27:  // VK_RIGHT
    case 0x28:  // VK_DOWN
    case 0x2C:  // VK_SNAPSHOT
    case 0x2D:  // VK_INSERT
    case 0x2E:  // VK_DELETE
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
    case 0x5D:  // VK_APPS
    case 0x5F:  // VK_SLEEP
    case 0x6F:  // VK_DIVIDE
    case 0x90:  // VK_NUMLOCK
    case kVkRControl:
    case kVkRMenu:
      return true;
    default:
      // VK_BROWSER_BACK to VK_LAUNCH_APP2: browser, volume, media and launch keys.
      return vk >= 0xA6 && vk <= 0xB7;
  }
}

void KeyOutput::Resync(ModifierKeysDown down) {
  for (int slot = 0; slot < 6; ++slot) {
    const bool isDown = (down >> slot) & 1;
    physical_[slot] = isDown ? Physical::Down : Physical::Up;
    // Whether a key went down while it was held is not known: a release that follows is taken
    // as a lone one, which costs at most one needless tap of the mask key.
    keyed_[slot] = false;
  }
}

void KeyOutput::MaskSwallowedPress() {
  for (int slot = 0; slot < 6; ++slot) {
    if (physical_[slot] != Physical::Down || keyed_[slot]) continue;
    batch_.clear();
    TapMask();
    SendBatch();
    return;
  }
}

Hands KeyOutput::BeginReplay(ModifierFlags sourceModifiers, ModifierFlags heldLeft,
                              ModifierFlags heldRight) {
  port_->Notify(kReplayStarted);
  const ModifierFlags down = sourceModifiers & kChordModifiers;
  // The system takes a synthesized generic modifier as the left-hand key: releasing VK_SHIFT
  // while the user holds the right Shift releases nothing, and pressing it again afterwards
  // leaves the left Shift down. So a right-hand key that is held is released and restored
  // itself; the generic key stands for the left hand, and for a hand the system cannot tell.
  Hands hands;
  hands.down = down;
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(down & m.flag)) continue;
    const bool right = (heldRight & m.flag) || port_->IsKeyDown(m.right);
    if (right) hands.right |= m.flag;
    if (!right || (heldLeft & m.flag) || port_->IsKeyDown(m.left)) hands.generic |= m.flag;
    // A key pressed while the hook could not see it (an elevated window or the secure desktop
    // in front) was never recorded: the key state says it is down, so our restore of it must
    // not be dropped as if it had been let go.
    for (const int slot : {right ? ModifierSlot(m.right) : -1,
                           (hands.generic & m.flag) ? ModifierSlot(m.left) : -1}) {
      if (slot < 0 || physical_[slot] == Physical::Down) continue;
      physical_[slot] = Physical::Down;
      keyed_[slot] = false;
    }
  }
  batch_.clear();
  return hands;
}

void KeyOutput::SendReplay(const Hands& hands) {
  // What the user holds is down again; if nothing was pressed since our re-press, their own
  // release would be a lone tap.
  for (const ModifierKeys& m : kModifierKeys) {
    const int left = ModifierSlot(m.left), right = ModifierSlot(m.right);
    if (((hands.generic & m.flag) && !keyed_[left]) || ((hands.right & m.flag) && !keyed_[right])) {
      TapMask();
      break;
    }
  }
  SendBatch();
  replaying_ = true;
}

void KeyOutput::SendBatch() {
  if (holdingBack_) {
    heldBack_.insert(heldBack_.end(), batch_.begin(), batch_.end());
    return;
  }
  SendEvents(batch_);
}

std::size_t KeyOutput::SendKeys(const KeyEvent* events, std::size_t count) {
  if (!holdingBack_) return port_->SendKeys(events, count);
  heldBack_.insert(heldBack_.end(), events, events + count);
  return count;
}

void KeyOutput::Flush() {
  holdingBack_ = false;
  if (heldBack_.empty()) return;
  const std::vector<KeyEvent> events = std::move(heldBack_);
  heldBack_.clear();
  SendEvents(events);
}

void KeyOutput::SendEvents(const std::vector<KeyEvent>& events) {
  const std::size_t total = events.size();
  const std::size_t inserted = port_->SendKeys(events.data(), total);
  if (inserted >= total) return;
  // Input was blocked part of the way (the secure desktop coming up, a window of higher
  // integrity in front): what the part that went in pressed would stay down, a modifier the
  // user no longer holds among them. Each such key is released, the last pressed first. A
  // re-press of what the user holds is the user's own state, and stays.
  std::vector<KeyEvent> releases;
  for (std::size_t i = inserted; i-- > 0;) {
    const KeyEvent& e = events[i];
    bool later = false;  // a later event of the inserted part speaks for this key
    for (std::size_t j = i + 1; j < inserted && !later; ++j) {
      later = events[j].vk == e.vk && events[j].extended == e.extended &&
              events[j].unicode == e.unicode;
    }
    if (later || e.release || e.mark == kOwnRestoreMark) continue;
    releases.push_back({e.vk, true, e.extended, kOwnEventMark, e.unicode});
  }
  if (!releases.empty()) port_->SendKeys(releases.data(), releases.size());
  port_->ReportReplayCut(inserted, total);
}

void KeyOutput::SendModifier(ModifierFlags mod, const Hands& hands, bool release) {
  for (const ModifierKeys& m : kModifierKeys) {
    if (m.flag != mod) continue;
    // A press here restores what the user hands.
    const std::uintptr_t mark = release ? kOwnEventMark : kOwnRestoreMark;
    if (hands.generic & mod) Emit(m.generic, release, false, mark);
    // Right Ctrl and Alt are extended keys. Right Shift is not, but Wine takes a synthesized
    // VK_RSHIFT without the flag as the left Shift; Windows goes by the virtual key.
    if (hands.right & mod) Emit(m.right, release, true, mark);
  }
}

void KeyOutput::Reconcile(const Hands& hands, ModifierFlags wanted, bool toTarget) {
  // Toward the target: let go of what the user holds and the target lacks, press what the
  // target adds. Back: each of those keys the other way, in the same order, not reversed.
  const ModifierFlags differ = hands.down ^ wanted;
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (hands.down & m.flag) {
      SendModifier(m.flag, hands, toTarget);
    } else {
      Send(m.generic, !toTarget, false);
    }
  }
}

void KeyOutput::Emit(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark) {
  // Windows takes Shift, Ctrl or Alt pressed and released with no other key pressed between as
  // a gesture of its own: a lone Shift switches the Chinese input method between Chinese and
  // English, Ctrl+Shift and Alt+Shift the input language, a lone Alt opens the menu bar, a lone
  // Ctrl may show the pointer. The swallowed source key does not count. So a release of a
  // modifier that went down (the user's, or ours) with no key pressed since is preceded by a
  // tap of a key that no application uses; one tap serves every modifier down at the time.
  const int slot = ModifierSlot(vk);
  // A generic key acts on the left hand, or on the right when sent extended.
  const int side = slot >= 0 && (vk == kVkShift || vk == kVkControl || vk == kVkMenu) && extended
                       ? slot + 1
                       : slot;
  if (side >= 0) {
    if (release && !keyed_[side]) TapMask();
    if (!release) keyed_[side] = false;
  } else if (!release) {
    for (bool& k : keyed_) k = true;
  }
  batch_.push_back({vk, release, extended, mark});
}

void KeyOutput::TapMask() {
  batch_.push_back({kVkMenuMask, false, false, kOwnEventMark});
  batch_.push_back({kVkMenuMask, true, false, kOwnEventMark});
  for (bool& k : keyed_) k = true;
}
