// The translator's stage of keys that are one chord tapped and another key held (Caps Lock: Esc
// tapped, Ctrl held). Platform-free.
#pragma once

#include <cstdint>

#include "ChordStage.h"
#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// A press of such a key opens a decision, and the key is swallowed meanwhile:
//   - released within the tap time, no other key pressed: a tap; the chord is typed then;
//   - another key pressed while it is down: held, at once; the held key goes down first, then
//     that other key, in one call;
//   - still down at the tap time: held; the hook thread's timer (OnTimer) says so.
// Once held, the key is a held key of HeldKeyStage like any other. A press of the same key
// within the tap time after a tap types the chord again, and again with every repeat.
// The decision follows the key, not the window, as a held key does.
class TapHoldStage {
 public:
  TapHoldStage(KeyOutput& output, HeldKeyStage& held, ChordStage& chords)
      : output_(&output), held_(&held), chords_(&chords) {}

  // The key of the open decision or of a repress, and another key's press while a decision is
  // open: that decides it held, and the press goes on through the chain with what is sent held
  // back (then EndHoldBack). Every event of the keyboard meets it: the common case stays here.
  KeyVerdict Continue(std::uint16_t vk, bool released) {
    return state_ == State::kNone && !recent_ ? KeyVerdict::Next : ContinueOpen(vk, released);
  }
  // True between a Continue that decided a hold and its EndHoldBack.
  bool Deciding() const { return deciding_; }
  // The chain's word on the press that decided a hold (handled: it consumed it). The press goes
  // out after the held key, unless a stage took it. Answers consumed.
  bool EndHoldBack(bool handled, std::uint16_t vk, bool extended);
  // A press of a key that the scheme maps tapped or held.
  KeyVerdict Start(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
    const TapHold* t = released ? nullptr : scheme.TapHoldOf(vk);
    return t == nullptr ? KeyVerdict::Next : OpenDecision(vk, *t);
  }
  // The hook thread's timer: the tap time of the open decision may have passed.
  void OnTimer();
  // A re-sync or a stop: the open decision is dropped, nothing is typed, the key's release
  // will pass. Nothing stays down: nothing went down.
  void Forget();

  // The key of the open decision, 0 for none.
  std::uint16_t Open() const { return state_ == State::kOpen ? source_ : 0; }

 private:
  enum class State : std::uint8_t { kNone, kOpen, kRepress };
  KeyVerdict ContinueOpen(std::uint16_t vk, bool released);
  KeyVerdict OpenDecision(std::uint16_t vk, const TapHold& t);
  void Tap();
  void DecideHeld();
  std::uint32_t Elapsed() const { return output_->Port().Now() - pressedAt_; }

  KeyOutput* output_;
  HeldKeyStage* held_;
  ChordStage* chords_;
  State state_ = State::kNone;
  bool deciding_ = false;
  std::uint16_t source_ = 0;
  TapHold keys_;            // of source_, taken at its press: a switch does not change them
  std::uint32_t pressedAt_ = 0;
  // The last tap, while a press of the same key may still be its repress.
  bool recent_ = false;
  std::uint16_t recentKey_ = 0;
  std::uint32_t tappedAt_ = 0;
};
