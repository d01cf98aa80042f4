// The translator's stage of keys that act as another key for as long as they are held (Caps
// Lock as Ctrl). Platform-free.
#pragma once

#include <cstdint>

#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// Held source keys, in the order pressed. The state follows the key, not the window: a release
// after a switch lets go of the target the press put down. So the chain meets this stage twice:
// before the window's scheme is looked at, for the keys held now (Continue), and after it, for a
// press that starts holding (Start).
class HeldKeyStage {
 public:
  explicit HeldKeyStage(KeyOutput& output) : output_(&output) {}

  // Keys held down now that act as another key: each source key and the key it holds down.
  struct HeldKey {
    std::uint16_t source;
    std::uint16_t target;
    // The target is down for the system: pressed by the source's last press, and not let go
    // since by the user's own key of the same modifier.
    bool down;
  };
  static constexpr int kMaxHeldKeys = 8;

  // A source held now: its repeats press the target again, its release lets it go. The source
  // itself never reaches the system (Caps Lock's light and state stay as they are).
  // A release owed from a let-go that may not have gone in is made good here first: a key
  // the hook hears proves that our events reach the window in front again.
  KeyVerdict Continue(std::uint16_t vk, bool released) {
    return (count_ | owedCount_) == 0 ? KeyVerdict::Next : ContinueHeld(vk, released);
  }
  // The user's own modifier key of this slot was let go: the system keeps one state per key,
  // so a held target of the same key is up too.
  void NoteUserRelease(int slot);
  // A press of a key that the scheme holds as another: every modifier the user holds goes
  // with it, so it is taken before any chord.
  KeyVerdict Start(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
    const std::uint8_t target = released ? 0 : scheme.HeldTarget(vk);
    return target == 0 || count_ >= kMaxHeldKeys ? KeyVerdict::Next : StartHeld(vk, target);
  }

  // A key tapped or held, decided held (TapHoldStage): from now on exactly a held key, as if
  // its press had started holding now. False when no more keys can be held.
  // (Its Caps Lock's lock went off at its press already: TapHoldStage.)
  bool Hold(std::uint16_t source, std::uint8_t target) {
    if (count_ >= kMaxHeldKeys) return false;
    StartHeld(source, target, false);
    return true;
  }
  bool Holds(std::uint16_t source) const { return Find(source) >= 0; }

  // The modifiers that held targets keep down, of one hand.
  ModifierFlags TargetModifiers(bool rightHand) const {
    return count_ == 0 ? 0 : HeldTargetModifiers(rightHand);
  }
  // The modifiers a press is looked up with: Shift, Ctrl and Alt as the key state has them, and
  // those that held targets keep down.
  ModifierFlags PressedModifiers() const;
  // The keyboard's modifiers without those that held targets hold down.
  ModifierKeysDown WithoutTargets(ModifierKeysDown down) const;

  int Count() const { return count_; }
  const HeldKey* Keys() const { return held_; }
  // Lets go of the target of a held source key and forgets it, as its release would. False
  // when the key is not held.
  bool Release(std::uint16_t source);
  // The same for every held key, in one call, with every release still owed. A release that
  // did not go in (fewer events went in than were sent: the secure desktop) stays owed.
  void ReleaseAll();
  // The same when the window in front is one the hook cannot hear: Windows drops our events
  // there without a word (a SendInput blocked so reports neither an error nor a short count),
  // so every release stays owed until a key the hook hears finds its key up.
  void LetGoUnheard();
  // Targets let go whose release may not have reached the system.
  int OwedCount() const { return owedCount_; }

 private:
  ModifierFlags HeldTargetModifiers(bool rightHand) const;
  KeyVerdict ContinueHeld(std::uint16_t vk, bool released);
  KeyVerdict StartHeld(std::uint16_t vk, std::uint8_t target, bool mayUnlockCaps = true);
  int Find(std::uint16_t source) const;
  KeyVerdict Press(int index, bool unlockCaps);
  void SendRelease(std::uint16_t target);
  void Owe(std::uint16_t target);
  void Forgive(std::uint16_t target);
  void SettleOwed();
  // Sends the releases of all held targets and of those owed (as far as the key state says
  // they are down), the last pressed first; answers how many were sent and how many went in.
  std::size_t SendAllReleases(KeyEvent* events, std::size_t& inserted);

  KeyOutput* output_;
  HeldKey held_[kMaxHeldKeys] = {};
  int count_ = 0;
  static constexpr int kMaxOwed = 2 * kMaxHeldKeys;
  std::uint16_t owed_[kMaxOwed] = {};
  int owedCount_ = 0;
};
