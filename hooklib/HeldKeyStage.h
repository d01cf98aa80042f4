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
  KeyVerdict Continue(std::uint16_t vk, bool released) {
    return count_ == 0 ? KeyVerdict::Next : ContinueHeld(vk, released);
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
  bool Hold(std::uint16_t source, std::uint8_t target) {
    if (count_ >= kMaxHeldKeys) return false;
    StartHeld(source, target);
    return true;
  }
  bool Holds(std::uint16_t source) const { return Find(source) >= 0; }

  // The modifiers that held targets keep down, of one hand.
  ModifierFlags TargetModifiers(bool rightHand) const {
    return count_ == 0 ? 0 : HeldTargetModifiers(rightHand);
  }
  // The keyboard's modifiers without those that held targets hold down.
  ModifierKeysDown WithoutTargets(ModifierKeysDown down) const;

  int Count() const { return count_; }
  const HeldKey* Keys() const { return held_; }
  // Lets go of the target of a held source key and forgets it, as its release would. False
  // when the key is not held.
  bool Release(std::uint16_t source);
  // The same for every held key, in one call.
  void ReleaseAll();

 private:
  ModifierFlags HeldTargetModifiers(bool rightHand) const;
  KeyVerdict ContinueHeld(std::uint16_t vk, bool released);
  KeyVerdict StartHeld(std::uint16_t vk, std::uint8_t target);
  int Find(std::uint16_t source) const;
  KeyVerdict Press(int index);
  void SendRelease(std::uint16_t target);

  KeyOutput* output_;
  HeldKey held_[kMaxHeldKeys] = {};
  int count_ = 0;
};
