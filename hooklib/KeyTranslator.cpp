#include "KeyTranslator.h"

#include <utility>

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
  if (slot >= 0) {
    physical_[slot] = released ? Physical::Up : Physical::Down;
    if (!released) keyed_[slot] = false;
  }
  const bool handled = TranslateKey(vk, released);
  // Another key's press that reaches the application ends every held modifier's chance of
  // being taken for a lone tap. A swallowed press never reaches it.
  if (slot < 0 && !released && !handled) {
    for (bool& k : keyed_) k = true;
  }
  return handled;
}

void KeyTranslator::Resync(ModifierKeysDown down) {
  for (int slot = 0; slot < 6; ++slot) {
    const bool isDown = (down >> slot) & 1;
    physical_[slot] = isDown ? Physical::Down : Physical::Up;
    // Whether a key went down while it was held is not known: a release that follows is taken
    // as a lone one, which costs at most one needless tap of the mask key.
    keyed_[slot] = false;
  }
  if (replaying_) {
    port_->Notify(kReplayFinished);
    replaying_ = false;
  }
}

bool KeyTranslator::TranslateKey(std::uint16_t vk, bool released) {
  // The shell hook does not see every activation (Wine sends none, and on Windows it cannot
  // enter elevated or sandboxed processes), so the keyboard side checks the window in front
  // itself before it follows the generation. While the window stays the same this is one call
  // and one comparison. No window in front (a switch under way) keeps the scheme as it is.
  // The step itself (the program's path, the index) is file work: the loader runs it.
  const std::uintptr_t foreground = port_->ForegroundWindow();
  if (!foregroundKnown_ || foreground != foreground_) {
    foregroundKnown_ = true;
    foreground_ = foreground;
    if (foreground != 0) RequestActivation(foreground);
  } else if (foreground != 0 && port_->TimeToCheckIndex()) {
    // A save made meanwhile is in force once the loader has it; this key does not wait for it.
    LoadRequest request;
    request.checkIndex = true;
    port_->Request(request);
  }

  const SchemeSnapshot* scheme = FollowScheme();
  if (scheme == nullptr) return false;

  // On a release the modifiers of the last press are used, so letting go of Ctrl before B
  // still matches Ctrl+B. Those modifiers count only for a release while a replay is under
  // way, so the press of a key that no mapping starts with, outside a replay, passes without
  // asking the key state (most keys typed: under Wine each ask is a call into the server).
  if (!released) {
    if (!scheme->MapsKey(vk) && !replaying_) return false;
    keyDownModifiers_ = ReadModifiers();
    // A chord pressed with a Windows key held is the user's Windows shortcut (Win+Ctrl+D, a new
    // virtual desktop): no scheme takes it, and no target may be typed with Win still down
    // (Win+Home minimises the other windows). The key state is asked, not the events seen: Win
    // let go on the secure desktop (Win+L) is never seen here.
    if (port_->IsKeyDown(kVkLWin) || port_->IsKeyDown(kVkRWin)) return false;
  }

  if (!scheme->MayMap(vk, keyDownModifiers_)) return false;

  KeyChord source;
  ChordTargets targets;
  if (!scheme->Image().FindChord(KeyChord{vk, keyDownModifiers_}, source, targets) ||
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
  // Every target starts from the source's own modifiers: nothing of the replay reaches the
  // system before the one call at the end, and each target restores what it changed.
  const Held held = ReadHands(source.modifiers & kChordModifiers);
  batch_.clear();
  for (std::int32_t i = 0; i < targets.count; ++i) ReplayTarget(held, UnpackChord(targets.At(i)));
  // What the user holds is down again; if nothing was pressed since our re-press, their own
  // release would be a lone tap.
  for (const ModifierKeys& m : kModifierKeys) {
    const int left = ModifierSlot(m.left), right = ModifierSlot(m.right);
    if (((held.generic & m.flag) && !keyed_[left]) || ((held.right & m.flag) && !keyed_[right])) {
      TapMask();
      break;
    }
  }
  SendBatch();
  replaying_ = true;
  return true;
}

void KeyTranslator::SendBatch() {
  const std::size_t total = batch_.size();
  const std::size_t inserted = port_->SendKeys(batch_.data(), total);
  if (inserted >= total) return;
  // Input was blocked part of the way (the secure desktop coming up, a window of higher
  // integrity in front): what the part that went in pressed would stay down, a modifier the
  // user no longer holds among them. Each such key is released, the last pressed first. A
  // re-press of what the user holds is the user's own state, and stays.
  std::vector<KeyEvent> releases;
  for (std::size_t i = inserted; i-- > 0;) {
    const KeyEvent& e = batch_[i];
    bool later = false;  // a later event of the inserted part speaks for this key
    for (std::size_t j = i + 1; j < inserted && !later; ++j) {
      later = batch_[j].vk == e.vk && batch_[j].extended == e.extended;
    }
    if (later || e.release || e.mark == kOwnRestoreMark) continue;
    releases.push_back({e.vk, true, e.extended, kOwnEventMark});
  }
  if (!releases.empty()) port_->SendKeys(releases.data(), releases.size());
  port_->ReportReplayCut(inserted, total);
}

void KeyTranslator::NoteActivation(std::uintptr_t window) {
  if (window == 0 || (foregroundKnown_ && window == foreground_)) return;
  foregroundKnown_ = true;
  foreground_ = window;
  RequestActivation(window);
}

void KeyTranslator::RequestActivation(std::uintptr_t window) {
  LoadRequest request;
  request.activate = true;
  request.window = window;
  request.lookUpAgain = lookUpAgain_;
  requested_ = port_->Request(request);
  pending_ = true;
  lookUpAgain_ = false;
}

const SchemeSnapshot* KeyTranslator::FollowScheme() {
  // Waits at most once per event, and at most once per request: past that the key passes
  // unmapped, and the first key after the loader answered uses its image. An image answers
  // only for the generation it was made for, and none answers while an activation step is
  // open: the block may still name the previous application's scheme.
  bool waitedNow = false;
  for (;;) {
    if (pending_) {
      std::uint32_t wait = 0;
      if (!waitedNow && !(waitedAny_ && waitedFor_ == requested_)) {
        wait = kSchemeWaitMs;
        waitedNow = true;
        waitedAny_ = true;
        waitedFor_ = requested_;
      }
      if (!port_->AwaitAnswer(requested_, wait)) return nullptr;
      pending_ = false;
    }
    if (std::unique_ptr<SchemeSnapshot> next = port_->TakeSnapshot()) active_ = std::move(next);
    const std::int32_t generation = port_->SchemeGeneration();
    if (generation <= 0) return nullptr;
    if (active_ && active_->Generation() == generation) return active_.get();
    // Published from elsewhere (another process's shell hook): the loader reads it. Asked once
    // per generation; a file that cannot be read gives an empty image, not another read.
    if (loadAskedFor_ == generation) return nullptr;
    loadAskedFor_ = generation;
    requested_ = port_->Request(LoadRequest{});
    pending_ = true;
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
    // A key pressed while the hook could not see it (an elevated window or the secure desktop
    // in front) was never recorded: the key state says it is down, so our restore of it must
    // not be dropped as if it had been let go.
    for (const int slot : {right ? ModifierSlot(m.right) : -1,
                           (held.generic & m.flag) ? ModifierSlot(m.left) : -1}) {
      if (slot < 0 || physical_[slot] == Physical::Down) continue;
      physical_[slot] = Physical::Down;
      keyed_[slot] = false;
    }
  }
  return held;
}

void KeyTranslator::SendModifier(ModifierFlags mod, const Held& held, bool release) {
  for (const ModifierKeys& m : kModifierKeys) {
    if (m.flag != mod) continue;
    // A press here restores what the user held.
    const std::uintptr_t mark = release ? kOwnEventMark : kOwnRestoreMark;
    if (held.generic & mod) Emit(m.generic, release, false, mark);
    // Right Ctrl and Alt are extended keys. Right Shift is not, but Wine takes a synthesized
    // VK_RSHIFT without the flag as the left Shift; Windows goes by the virtual key.
    if (held.right & mod) Emit(m.right, release, true, mark);
  }
}

void KeyTranslator::ReplayTarget(const Held& held, KeyChord target) {
  const ModifierFlags wanted = target.modifiers & kChordModifiers;
  const ModifierFlags differ = held.down ^ wanted;

  // Let go of what the user holds and the target lacks; press what the target adds.
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      SendModifier(m.flag, held, true);
    } else {
      Send(m.generic, false, false);
    }
  }

  // The target's own key is what the user asked for, even a modifier alone (a lone Shift to
  // switch the input method, say): it is never masked, and it counts as a key pressed.
  const bool extended = IsExtendedKey(target.vk);
  for (bool& k : keyed_) k = true;
  batch_.push_back({target.vk, false, extended, kOwnEventMark});
  batch_.push_back({target.vk, true, extended, kOwnEventMark});

  // Restore in the same order, not reversed.
  // (The loop above's twin: each key takes the other direction.)
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      SendModifier(m.flag, held, false);
    } else {
      Send(m.generic, true, false);
    }
  }
}

void KeyTranslator::Emit(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark) {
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

void KeyTranslator::TapMask() {
  batch_.push_back({kVkMenuMask, false, false, kOwnEventMark});
  batch_.push_back({kVkMenuMask, true, false, kOwnEventMark});
  for (bool& k : keyed_) k = true;
}
