// The translator's stage of mappings of two steps (Ctrl+K, Ctrl+C). Platform-free.
#pragma once

#include <cstdint>

#include "ChordStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// A press of a first step is swallowed, and the second is awaited for kSecondStepMs (a timer of
// the hook thread: OnTimer). Each step is matched as pressed, with its own Shift, Ctrl and Alt;
// the presses and releases of those keys (and of keys held as them) pass meanwhile, as typed.
// The next press of any other key ends the wait:
//   - it completes a mapping: it is swallowed, the mapping's chords are replayed, and the
//     replay is under way until its release;
//   - it does not, or the window in front changed meanwhile: the first step is typed as it was
//     pressed, and then the key, in one call behind it, whatever the chain makes of the key
//     (the translator's EndHoldBack: the key may be a first step again, a chord, a held key).
// The timer with no key, or the shell hook's word of another window, types the first step alone.
// The first step's own release is swallowed with it and its repeats are; typed while its key
// is still down, it is typed down, and its repeats and release then pass as typed. A re-sync or
// a stop drops it (keys went by unseen, behind which it would land). While a second step is awaited,
// no key tapped or held is undecided: its press is the next key. So the one timer of the hook
// thread is never wanted by two stages at once.
class SequenceStage {
 public:
  SequenceStage(KeyOutput& output, ChordStage& chords) : output_(&output), chords_(&chords) {}

  // Every key of the keyboard once the window in front is known, before any stage that may
  // send something for a press: the common case stays here.
  KeyVerdict Continue(std::uint16_t vk, bool released, std::uintptr_t window,
                      const SchemeSnapshot* scheme) {
    return state_ == State::kNone ? KeyVerdict::Next : ContinueOpen(vk, released, window, scheme);
  }
  // A press of a first step, in front of window.
  KeyVerdict Start(std::uint16_t vk, bool released, std::uintptr_t window,
                   const SchemeSnapshot& scheme) {
    if (released || !scheme.StartsTwoStepKey(vk)) return KeyVerdict::Next;
    return StartAwaiting(vk, window, scheme);
  }
  // True between a Continue that typed the first step ahead of the key that came, held back,
  // and the translator's end of that key's way (EndMiss).
  bool Missed() const { return missed_; }
  void EndMiss() { missed_ = false; }
  // The hook thread's timer: the second step may be overdue.
  void OnTimer();
  // The shell hook's word that a window came to the front.
  void NoteActivation(std::uintptr_t window);
  // A re-sync or a stop: the first step awaited is dropped, nothing is typed.
  void Forget();

  // The first step awaited; vk 0 for none.
  KeyChord Awaited() const { return state_ == State::kAwaiting ? first_ : KeyChord{}; }

 private:
  enum class State : std::uint8_t { kNone, kAwaiting, kCompleted, kRetyped };
  KeyVerdict ContinueOpen(std::uint16_t vk, bool released, std::uintptr_t window,
                          const SchemeSnapshot* scheme);
  KeyVerdict ContinueCompleted(std::uint16_t vk, bool released, const SchemeSnapshot* scheme);
  bool Complete(KeyChord second, const SchemeSnapshot& scheme);
  KeyVerdict StartAwaiting(std::uint16_t vk, std::uintptr_t window, const SchemeSnapshot& scheme);
  // Types the first step and ends the wait; held back for the key that came, if any.
  void TypeFirst(bool beforeAKey);

  KeyOutput* output_;
  ChordStage* chords_;
  State state_ = State::kNone;
  bool missed_ = false;
  KeyChord first_;               // the first step, as pressed
  bool firstDown_ = false;       // its key is still down: a press of it is a repeat
  std::uintptr_t window_ = 0;    // in front at the first step
  std::uint32_t pressedAt_ = 0;
  // The second step, while its key is down (kCompleted): a repeat replays again.
  KeyChord second_;
};
