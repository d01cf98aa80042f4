#include "KeyTranslator.h"

#include "SharedState.h"

namespace {

struct ModifierKeys {
  ModifierFlags flag;
  std::uint16_t generic;
  std::uint16_t left;
  std::uint16_t right;
};

// Alt, Ctrl, Shift: the order in which modifiers are queried, released and restored.
constexpr ModifierKeys kModifierKeys[] = {
    {kModAlt, kVkMenu, kVkLMenu, kVkRMenu},
    {kModCtrl, kVkControl, kVkLControl, kVkRControl},
    {kModShift, kVkShift, kVkLShift, kVkRShift},
};

constexpr ModifierFlags kChordModifiers = kModAlt | kModCtrl | kModShift;

// The slot of a modifier key, 0 to 5 for the left and right keys; a generic key is the left
// one, as the system takes it. -1 for any other key.
int ModifierSlot(std::uint16_t vk) {
  switch (vk) {
    case kVkShift:
      return 0;
    case kVkControl:
      return 2;
    case kVkMenu:
      return 4;
    default:
      return vk >= kVkLShift && vk <= kVkRMenu ? vk - kVkLShift : -1;
  }
}

}  // namespace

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
    case 0x6F:  // VK_DIVIDE
    case 0x90:  // VK_NUMLOCK
    case kVkRControl:
    case kVkRMenu:
      return true;
    default:
      return false;
  }
}

bool KeyTranslator::HandleEvent(std::uint32_t vkCode, std::uint32_t flags,
                                std::uintptr_t extraInfo) {
  const auto vk = static_cast<std::uint16_t>(vkCode & 0xFFFF);
  const bool released = (flags & kKeyEventReleased) != 0;
  // Synthesized events are never translated: ours come back here, and a target that equals a
  // source must not be replayed again. Other programs' pass untouched.
  const int slot = ModifierSlot(vk);
  if (flags & kKeyEventInjected) {
    // Windows appends SendInput's events to the queue the keyboard feeds: a user who lets go of
    // Ctrl while the hook works on Ctrl+B has that release queued before the replay's "press
    // Ctrl again", and Ctrl would then stay down for the application. Our re-press of a key
    // whose physical release came through first is dropped. (Wine sends synchronously: there
    // the re-press always comes back before any later physical event.)
    return extraInfo == kOwnRestoreMark && !released && slot >= 0 &&
           physical_[slot] == Physical::Up;
  }
  if (slot >= 0) physical_[slot] = released ? Physical::Up : Physical::Down;
  return TranslateKey(vk, released);
}

bool KeyTranslator::TranslateKey(std::uint16_t vk, bool released) {
  // The shell hook does not see every activation (Wine sends none, and on Windows it cannot
  // enter elevated or sandboxed processes), so the keyboard side checks the window in front
  // itself before it follows the generation. While the window stays the same this is one call
  // and one comparison. No window in front (a switch under way) keeps the scheme as it is.
  const std::uintptr_t foreground = port_->ForegroundWindow();
  if (!foregroundKnown_ || foreground != foreground_) {
    foregroundKnown_ = true;
    foreground_ = foreground;
    if (foreground != 0) Activate(foreground, port_->IndexStamp());
  } else if (foreground != 0 && port_->TimeToCheckIndex()) {
    // The same window as far as this side can tell (a switch away and back made with the mouse
    // alone is not seen), but a scheme may have been saved for it meanwhile.
    const std::uint64_t stamp = port_->IndexStamp();
    if (stamp != indexStamp_) Activate(foreground, stamp);
  }

  switch (FollowGeneration(port_->SchemeGeneration(), seenGeneration_)) {
    case FollowAction::None:
      break;
    case FollowAction::Close:
      port_->CloseActiveScheme();
      IndexActiveScheme();
      break;
    case FollowAction::Open: {
      // The seen generation is already stored: a file that cannot be opened is not retried
      // until the generation changes again.
      const bool open = port_->OpenActiveScheme();
      IndexActiveScheme();
      if (!open) return false;
      break;
    }
  }

  // On a release the modifiers of the last press are used, so letting go of Ctrl before B
  // still matches Ctrl+B. Those modifiers count only for a release while a replay is under
  // way, so the press of a key that no mapping starts with, outside a replay, passes without
  // asking the key state (most keys typed: under Wine each ask is a call into the server).
  if (!released) {
    if (vk < 256 && present_[vk] == 0 && !replaying_) return false;
    keyDownModifiers_ = ReadModifiers();
  }

  if (vk < 256 && !(present_[vk] & (1u << keyDownModifiers_))) return false;

  KeyChord source;
  ChordTargets targets;
  if (!port_->ActiveScheme().FindChord(KeyChord{vk, keyDownModifiers_}, source, targets) ||
      targets.count <= 0) {
    return false;
  }

  if (released) {
    if (replaying_) {
      port_->Notify(kReplayFinished);
      replaying_ = false;
    }
    return false;  // the release of the source key always reaches the application
  }

  port_->Notify(kReplayStarted);
  // The first target starts from the source's own modifiers; each later one from what the
  // keyboard reports after the previous target's restores.
  Held held = ReadHands(source.modifiers & kChordModifiers);
  for (std::int32_t i = 0; i < targets.count; ++i) {
    if (i > 0) held = ReadHands(ReadModifiers());
    ReplayTarget(held, UnpackChord(targets.At(i)));
  }
  replaying_ = true;
  return true;
}

void KeyTranslator::Activate(std::uintptr_t window, std::uint64_t stamp) {
  // A rebuilt index may name a new scheme for the published application (its scheme was saved
  // meanwhile), which the step's "already published" shortcut would never read. The stamp is
  // taken before the look-up, so a rebuild during it is caught the next time.
  port_->RunActivationStep(window, lookUpAgain_ || stamp != indexStamp_);
  indexStamp_ = stamp;
  lookUpAgain_ = false;
}

void KeyTranslator::IndexActiveScheme() {
  // Every event the hook sees has a vk below 256 and one of eight modifier words, so the
  // chords that can match at all fit a table made once per opened scheme; an unmapped key then
  // costs one table read instead of a search. A closed scheme answers nothing, so it clears it.
  const SchemeImage image = port_->ActiveScheme();
  for (std::uint16_t vk = 0; vk < 256; ++vk) {
    std::uint8_t words = 0;
    for (ModifierFlags mods = 0; mods <= kChordModifiers; ++mods) {
      KeyChord source;
      ChordTargets targets;
      if (image.FindChord(KeyChord{vk, mods}, source, targets) && targets.count > 0) {
        words |= static_cast<std::uint8_t>(1u << mods);
      }
    }
    present_[vk] = words;
  }
}

ModifierFlags KeyTranslator::ReadModifiers() {
  ModifierFlags word = 0;
  for (const ModifierKeys& m : kModifierKeys) {
    if (port_->IsKeyDown(m.generic)) word |= m.flag;
  }
  return word;
}

KeyTranslator::Held KeyTranslator::ReadHands(ModifierFlags down) {
  // The system takes a synthesized generic modifier as the left-hand key: releasing VK_SHIFT
  // while the user holds the right Shift releases nothing, and pressing it again afterwards
  // leaves the left Shift down. So a right-hand key that is held is released and restored
  // itself; the generic key stands for the left hand, and for a hand the system cannot tell.
  Held held;
  held.down = down;
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(down & m.flag)) continue;
    const bool right = port_->IsKeyDown(m.right);
    if (right) held.right |= m.flag;
    if (!right || port_->IsKeyDown(m.left)) held.generic |= m.flag;
  }
  return held;
}

void KeyTranslator::SendModifier(ModifierFlags mod, const Held& held, bool release) {
  for (const ModifierKeys& m : kModifierKeys) {
    if (m.flag != mod) continue;
    // A press here restores what the user held.
    const std::uintptr_t mark = release ? kOwnEventMark : kOwnRestoreMark;
    if (held.generic & mod) port_->SendKey(m.generic, release, false, mark);
    // Right Ctrl and Alt are extended keys. Right Shift is not, but Wine takes a synthesized
    // VK_RSHIFT without the flag as the left Shift; Windows goes by the virtual key.
    if (held.right & mod) port_->SendKey(m.right, release, true, mark);
  }
}

void KeyTranslator::ReplayTarget(const Held& held, KeyChord target) {
  const ModifierFlags wanted = target.modifiers & kChordModifiers;
  const ModifierFlags differ = held.down ^ wanted;

  // Let go of what the user holds and the target lacks; press what the target adds.
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      // Alt pressed and released with nothing in between opens the application's menu bar,
      // and the swallowed source key does not count: a key the application ignores goes first.
      if (m.flag == kModAlt) TapMenuMask();
      SendModifier(m.flag, held, true);
    } else {
      Send(m.generic, false, false);
    }
  }

  const bool extended = IsExtendedKey(target.vk);
  Send(target.vk, false, extended);
  Send(target.vk, true, extended);

  // Restore in the same order, not reversed.
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      SendModifier(m.flag, held, false);
      // Otherwise the user's own release of the re-pressed Alt would be such a tap.
      if (m.flag == kModAlt) TapMenuMask();
    } else {
      Send(m.generic, true, false);
    }
  }
}

void KeyTranslator::TapMenuMask() {
  Send(kVkMenuMask, false, false);
  Send(kVkMenuMask, true, false);
}
