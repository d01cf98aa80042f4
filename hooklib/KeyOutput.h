// What the translator's stages share of the way out: the book of the six modifier keys (what
// each one's last event said, and whether a key reached the application since it went down),
// the replay under way and the batch of its events, and the fix-ups that let go of and restore
// the user's modifiers around each target. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

#include "KeyEvents.h"

// Which keys stand for each modifier the user holds: the generic one, the right-hand one, or
// both.
struct Hands {
  ModifierFlags down = 0;
  ModifierFlags right = 0;    // the right-hand key is down
  ModifierFlags generic = 0;  // the left-hand key is down, or no right-hand key is
};

class KeyOutput {
 public:
  explicit KeyOutput(KeyPort& port) : port_(&port) {}

  KeyPort& Port() { return *port_; }

  // --- the modifier book ---
  // The user's own modifier key (slot 0 to 5) went down or up.
  void NoteUserModifier(int slot, bool released) {
    physical_[slot] = released ? Physical::Up : Physical::Down;
    if (!released) keyed_[slot] = false;
  }
  // A key's press reached the application: no modifier down now can be a lone tap any more.
  void NoteKeyReached() {
    for (bool& k : keyed_) k = true;
  }
  // A modifier key of ours went down for the system, as the user's would (a held key's target).
  void NoteModifierDown(int slot) {
    physical_[slot] = Physical::Down;
    keyed_[slot] = false;
  }
  void NoteModifierUp(int slot) { physical_[slot] = Physical::Up; }
  bool PhysicallyUp(int slot) const { return physical_[slot] == Physical::Up; }
  // After a time in which the hook saw no keys: the modifiers are as the keyboard says.
  void Resync(ModifierKeysDown down);
  // A press of the user's was swallowed with nothing in its place: a modifier held since before
  // it would go up as a lone tap, so the mask key is tapped (in a call of its own).
  void MaskSwallowedPress();

  // --- the replay under way ---
  bool Replaying() const { return replaying_; }
  // The modifiers of the last press that was looked up.
  ModifierFlags KeyDownModifiers() const { return keyDownModifiers_; }
  void SetKeyDownModifiers(ModifierFlags mods) { keyDownModifiers_ = mods; }
  // The replay's events start from the source's own modifiers (held: those of the keys held
  // as others, left and right hand): nothing reaches the system before SendReplay.
  Hands BeginReplay(ModifierFlags sourceModifiers, ModifierFlags heldLeft, ModifierFlags heldRight);
  // Sends the batch in one call, with the user's modifiers down again; the replay is under way
  // until the source's release.
  void SendReplay(const Hands& hands);
  // The source's release, or a resync: the replay is over.
  void EndReplay() {
    if (!replaying_) return;
    port_->Notify(kReplayFinished);
    replaying_ = false;
  }

  // --- the batch ---
  // Lets go of what the user holds and the target lacks, presses what the target adds;
  // Restore is its twin.
  void LetGo(const Hands& hands, ModifierFlags wanted) { Reconcile(hands, wanted, true); }
  void Restore(const Hands& hands, ModifierFlags wanted) { Reconcile(hands, wanted, false); }
  // One event as the application must get it (a target's own key, a character).
  void Push(const KeyEvent& event) { batch_.push_back(event); }
  void Send(std::uint16_t vk, bool release, bool extended) {
    Emit(vk, release, extended, kOwnEventMark);
  }

  // --- the way out ---
  // Every event of the stages goes out here. While held back, the events wait, in order, for
  // Flush, which sends them in one call (a decided hold's target ahead of the key that decided
  // it): the answer is then all of them.
  std::size_t SendKeys(const KeyEvent* events, std::size_t count);
  void HoldBack() { holdingBack_ = true; }
  bool HoldingBack() const { return holdingBack_; }
  void Flush();

 private:
  void Reconcile(const Hands& hands, ModifierFlags wanted, bool toTarget);
  void SendModifier(ModifierFlags mod, const Hands& hands, bool release);
  void Emit(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark);
  void TapMask();
  void SendBatch();
  // One call; a part that did not go in is told, and what the part that did pressed let go.
  void SendEvents(const std::vector<KeyEvent>& events);

  KeyPort* port_;
  ModifierFlags keyDownModifiers_ = 0;
  bool replaying_ = false;
  // The events of the replay under way, sent in one call.
  std::vector<KeyEvent> batch_;
  bool holdingBack_ = false;
  std::vector<KeyEvent> heldBack_;
  // Per modifier key (left and right Shift, Ctrl, Alt, in vk order): what its last physical
  // event said, and whether another key's press reached the application since it went down
  // (ours included): until then its release would be a lone tap.
  enum class Physical : std::uint8_t { Unknown, Down, Up };
  Physical physical_[6] = {};
  bool keyed_[6] = {};
};
