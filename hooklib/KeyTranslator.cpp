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
  // A held source key: its repeats and its release belong to the target its press put down,
  // whatever window and scheme are in front now. The source itself never reaches the system
  // (Caps Lock's light and state stay as they are).
  if (const int h = FindHeld(vk); h >= 0) {
    if (!released) return PressHeld(h);
    ReleaseHeld(vk);
    return true;
  }
  if (slot >= 0) {
    physical_[slot] = released ? Physical::Up : Physical::Down;
    if (!released) keyed_[slot] = false;
    // The user's own Ctrl let go takes up the Ctrl that a held key holds too: the system keeps
    // one state per key.
    if (released) {
      for (int i = 0; i < heldCount_; ++i) {
        if (ModifierSlot(held_[i].target) == slot) held_[i].down = false;
      }
    }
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
  // A held key's release may have gone by unseen, and the key state cannot tell: the source
  // never reached it. Every held target is let go; a source still held starts again with its
  // next repeat. The keyboard was read before these releases: their modifiers are up now.
  for (int i = 0; i < heldCount_; ++i) {
    const int slot = ModifierSlot(held_[i].target);
    if (slot >= 0) down = static_cast<ModifierKeysDown>(down & ~(1u << slot));
  }
  ReleaseAllHeld();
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

  // A key that acts as another while held: every modifier the user holds goes with it, so it
  // is taken before any chord.
  if (!released) {
    const std::uint8_t target = scheme->HeldTarget(vk);
    if (target != 0 && heldCount_ < kMaxHeldKeys) {
      held_[heldCount_++] = {vk, target, false};
      return PressHeld(heldCount_ - 1);
    }
  }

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

  // A chord's targets come first; a text only where the chord has none.
  KeyChord source;
  ChordTargets targets;
  bool text = false;
  if (!scheme->MapsChord(vk, keyDownModifiers_) ||
      !scheme->Image().FindChord(KeyChord{vk, keyDownModifiers_}, source, targets) ||
      targets.count <= 0) {
    const KeyChord textSource{vk, static_cast<ModifierFlags>(keyDownModifiers_ | kModText)};
    if (!scheme->Image().FindChord(textSource, source, targets) || !IsTypableText(targets)) {
      return false;
    }
    text = true;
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
  if (text) {
    ReplayText(held, targets);
  } else {
    for (std::int32_t i = 0; i < targets.count; ++i) {
      ReplayTarget(held, UnpackChord(targets.At(i)));
    }
  }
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

int KeyTranslator::FindHeld(std::uint16_t source) const {
  for (int i = 0; i < heldCount_; ++i) {
    if (held_[i].source == source) return i;
  }
  return -1;
}

namespace {

// Right Shift goes out extended as in a replay (see SendModifier).
bool HeldExtended(std::uint16_t vk) {
  return IsExtendedKey(vk) || vk == kVkRShift;
}

}  // namespace

bool KeyTranslator::PressHeld(int index) {
  // The target counts as a key the user holds: a modifier among them for chords typed
  // meanwhile and for what a replay lets go of and restores, any other key as a key pressed.
  const std::uint16_t target = held_[index].target;
  held_[index].down = true;
  const int slot = ModifierSlot(target);
  if (slot >= 0) {
    physical_[slot] = Physical::Down;
    keyed_[slot] = false;
  } else {
    for (bool& k : keyed_) k = true;
  }
  const KeyEvent event{target, false, HeldExtended(target), kOwnEventMark};
  if (port_->SendKeys(&event, 1) == 0) {
    // Input is blocked: the target is not down, and the source's release lets go of nothing.
    held_[index].down = false;
    port_->ReportReplayCut(0, 1);
  }
  return true;
}

void KeyTranslator::SendHeldRelease(std::uint16_t target) {
  // Exactly the release the real key would make: a modifier pressed and let go alone is the
  // user's own gesture here, not one of ours to mask.
  const int slot = ModifierSlot(target);
  if (slot >= 0) physical_[slot] = Physical::Up;
  const KeyEvent event{target, true, HeldExtended(target), kOwnEventMark};
  port_->SendKeys(&event, 1);
}

bool KeyTranslator::ReleaseHeld(std::uint16_t source) {
  const int h = FindHeld(source);
  if (h < 0) return false;
  const std::uint16_t target = held_[h].target;
  for (int i = h + 1; i < heldCount_; ++i) held_[i - 1] = held_[i];
  --heldCount_;
  SendHeldRelease(target);
  return true;
}

void KeyTranslator::ReleaseAllHeld() {
  KeyEvent events[kMaxHeldKeys];
  int n = 0;
  for (int i = heldCount_ - 1; i >= 0; --i) {
    const std::uint16_t target = held_[i].target;
    const int slot = ModifierSlot(target);
    if (slot >= 0) physical_[slot] = Physical::Up;
    events[n++] = {target, true, HeldExtended(target), kOwnEventMark};
  }
  heldCount_ = 0;
  if (n > 0) port_->SendKeys(events, static_cast<std::size_t>(n));
}

ModifierFlags KeyTranslator::HeldTargetModifiers(bool rightHand) const {
  ModifierFlags word = 0;
  for (int i = 0; i < heldCount_; ++i) {
    const int slot = ModifierSlot(held_[i].target);
    if (!held_[i].down || slot < 0 || ((slot & 1) != 0) != rightHand) continue;
    word |= slot < 2 ? kModShift : slot < 4 ? kModCtrl : kModAlt;
  }
  return word;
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
      later = batch_[j].vk == e.vk && batch_[j].extended == e.extended &&
              batch_[j].unicode == e.unicode;
    }
    if (later || e.release || e.mark == kOwnRestoreMark) continue;
    releases.push_back({e.vk, true, e.extended, kOwnEventMark, e.unicode});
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
  // A held key's modifier counts as soon as it is sent: Windows brings the key state up to date
  // only once the system has worked off the event, which may be after the next key.
  ModifierFlags word = HeldTargetModifiers(false) | HeldTargetModifiers(true);
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(word & m.flag) && port_->IsKeyDown(m.generic)) word |= m.flag;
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
  const ModifierFlags heldRight = HeldTargetModifiers(true), heldLeft = HeldTargetModifiers(false);
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(down & m.flag)) continue;
    const bool right = (heldRight & m.flag) || port_->IsKeyDown(m.right);
    if (right) held.right |= m.flag;
    if (!right || (heldLeft & m.flag) || port_->IsKeyDown(m.left)) held.generic |= m.flag;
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

void KeyTranslator::LetGo(const Held& held, ModifierFlags wanted) {
  // Let go of what the user holds and the target lacks; press what the target adds.
  const ModifierFlags differ = held.down ^ wanted;
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      SendModifier(m.flag, held, true);
    } else {
      Send(m.generic, false, false);
    }
  }
}

void KeyTranslator::Restore(const Held& held, ModifierFlags wanted) {
  // In the same order as LetGo, not reversed (LetGo's twin: each key takes the other direction).
  const ModifierFlags differ = held.down ^ wanted;
  for (const ModifierKeys& m : kModifierKeys) {
    if (!(differ & m.flag)) continue;
    if (held.down & m.flag) {
      SendModifier(m.flag, held, false);
    } else {
      Send(m.generic, true, false);
    }
  }
}

void KeyTranslator::ReplayTarget(const Held& held, KeyChord target) {
  const ModifierFlags wanted = target.modifiers & kChordModifiers;
  LetGo(held, wanted);
  // The target's own key is what the user asked for, even a modifier alone (a lone Shift to
  // switch the input method, say): it is never masked, and it counts as a key pressed.
  const bool extended = IsExtendedKey(target.vk);
  for (bool& k : keyed_) k = true;
  batch_.push_back({target.vk, false, extended, kOwnEventMark});
  batch_.push_back({target.vk, true, extended, kOwnEventMark});
  Restore(held, wanted);
}

void KeyTranslator::ReplayText(const Held& held, const ChordTargets& text) {
  // Characters go out as characters (no layout or input method turns them into anything else),
  // with none of the user's modifiers down: an application would take Ctrl with a character for
  // a command. A line end (CR, LF or both) is Enter and a tab is Tab, as typed.
  LetGo(held, 0);
  for (bool& k : keyed_) k = true;
  for (std::int32_t i = 0; i < text.count; ++i) {
    const std::uint16_t unit = UnpackChord(text.At(i)).vk;
    if (unit == '\r' || unit == '\n') {
      if (unit == '\r' && i + 1 < text.count && UnpackChord(text.At(i + 1)).vk == '\n') ++i;
      batch_.push_back({kVkReturn, false, false, kOwnEventMark});
      batch_.push_back({kVkReturn, true, false, kOwnEventMark});
    } else if (unit == '\t') {
      batch_.push_back({kVkTab, false, false, kOwnEventMark});
      batch_.push_back({kVkTab, true, false, kOwnEventMark});
    } else {
      // Each code unit down and up: the two halves of a surrogate pair follow each other, and
      // the application joins the two characters it gets.
      batch_.push_back({unit, false, false, kOwnEventMark, true});
      batch_.push_back({unit, true, false, kOwnEventMark, true});
    }
  }
  Restore(held, 0);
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
