// Key translation: the per-event decision of the keyboard hook, as a fixed chain of stages over
// a small port to the system. Platform-free.
//
// Every event of the keyboard meets the stages in this order, and the first that has the last
// word ends its way (it reaches the application, or it is swallowed):
//   1. OwnEventStage   synthesized events: never translated (ours come back into the hook).
//   2. PauseStage      the pause chord, before any scheme: swallowed, it turns all remapping
//                      off or on again; while paused every other key passes here.
//   3. AltGrStage      the left Ctrl that Windows sends with Right Alt (AltGr), where Right Alt
//                      is held, or tapped or held, as another key.
//   4. TapHoldStage    the key of an open tap-or-hold decision, whatever window is in front;
//                      another key's press decides it held, and goes on down the chain with
//                      what the stages send held back behind the held key (one call at the end).
//   5. HeldKeyStage    the repeats and the release of a key held as another now, whatever
//                      window is in front (the state follows the key, not the window).
//      Then the modifier book takes note of the user's own Shift, Ctrl and Alt (KeyOutput).
//   6. SchemeStage     the window in front and its scheme; a window of no scheme: the key passes
//                      (once stage 7 has had its look).
//   7. SequenceStage   the key after a first step of two: it completes a mapping (its chords
//                      replayed), or the first step is typed and the key goes on down the chain
//                      with what the stages send held back behind it (one call at the end).
//   8. HeldKeyStage    a press of a key that the scheme holds as another.
//   9. TapHoldStage    a press of a key that the scheme maps tapped or held: a decision opens
//                      (the tap time is a timer of the hook thread: OnTimer).
//  10. SequenceStage   a press of a first step of two: swallowed, the second awaited (a timer of
//                      the hook thread too: OnTimer).
//  11. ChordStage      the gate of every chord (a key no mapping starts with, a Windows key
//                      held: the key passes), then the chord's targets, replayed.
//  12. LaunchStage     a program run or an address opened, where the chord has no targets: the
//                      request is handed to the service, which starts it.
//  13. TextStage       a text, where the chord has neither.
// A decided hold is HeldKeyStage's from then on: whatever holds for held keys holds for it.
// A new kind of mapping is a new stage in this list, here and in HandleEvent, and nowhere else.
// The press of a key that no mapping starts with costs stages 1 to 11 a few comparisons, one
// look at the window in front and no look at the key state (but for the pause chord's key).
#pragma once

#include <cstdint>

#include "AltGrStage.h"
#include "ChordStage.h"
#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "LaunchStage.h"
#include "OwnEventStage.h"
#include "PauseStage.h"
#include "SchemeStage.h"
#include "SequenceStage.h"
#include "TapHoldStage.h"
#include "TextStage.h"

class KeyTranslator {
 public:
  explicit KeyTranslator(KeyPort& port)
      : output_(port), own_(output_), scheme_(port), held_(output_), pause_(output_, held_),
        altGr_(output_, held_, scheme_), chords_(output_, held_), taps_(output_, held_, chords_),
        steps_(output_, chords_), launches_(output_, held_), texts_(output_, held_) {}
  KeyTranslator(const KeyTranslator&) = delete;
  KeyTranslator& operator=(const KeyTranslator&) = delete;

  // The whole hook decision for one event (vk code, flags, extra information, scan code and
  // time of the system's record): true when the event is consumed. Injected events pass, but
  // for our own restore of a modifier whose physical key was let go meanwhile.
  bool HandleEvent(std::uint32_t vkCode, std::uint32_t flags, std::uintptr_t extraInfo = 0,
                   std::uint32_t scanCode = 0, std::uint32_t time = 0);
  // Stages 5 to 11 for a key of the keyboard: true when the key was handled.
  bool TranslateKey(std::uint16_t vk, bool released);
  // The hook thread's timer that KeyPort::SetKeyTimer asked for is due.
  void OnTimer() {
    taps_.OnTimer();
    steps_.OnTimer();
  }
  // The shell hook's word that a window came to the front (see SchemeStage): a first step
  // awaited in another window is typed now.
  void NoteActivation(std::uintptr_t window) {
    steps_.NoteActivation(window);
    scheme_.NoteActivation(window);
  }
  // The next event runs the activation step whatever window is in front, and looks its
  // application up even when it is the published one: after a start the block may still name
  // a scheme from before the index was rebuilt (the block outlives the service while any
  // process holds the library).
  void ForgetForeground() { scheme_.ForgetForeground(); }

  // The pause chord (none at first; see PauseStage), set at each start, which ends a pause; and
  // the pause itself, the chord's word or the service's.
  void SetPauseChord(KeyChord chord) { pause_.SetChord(chord); }
  KeyChord PauseChord() const { return pause_.Chord(); }
  void SetPaused(bool paused) { pause_.SetPaused(paused); }
  bool Paused() const { return pause_.Paused(); }

  // After a time in which the hook saw no keys (a hook re-installed, the lock screen or the
  // secure desktop in front, a resume): the held modifier keys are as the keyboard says, a
  // replay under way is over, since the release that would end it went by unseen, and every key
  // held as another is let go (ReleaseAllHeld). Every change of the held keys that did not come
  // through HandleEvent comes through here.
  void Resync(ModifierKeysDown down);

  // The generation of the scheme image in use; 0 before the first.
  std::int32_t SeenGeneration() const { return scheme_.SeenGeneration(); }
  // The modifiers of the last press that was looked up (a press of a key that starts no
  // mapping, outside a replay, is not).
  ModifierFlags KeyDownModifiers() const { return output_.KeyDownModifiers(); }
  bool ReplayFlag() const { return output_.Replaying(); }

  using HeldKey = HeldKeyStage::HeldKey;
  static constexpr int kMaxHeldKeys = HeldKeyStage::kMaxHeldKeys;
  int HeldKeyCount() const { return held_.Count(); }
  const HeldKey* HeldKeys() const { return held_.Keys(); }
  // Lets go of the target of a held source key and forgets it, as its release would: for a
  // release that the hook never saw (the hook was away, the session was locked). False when
  // the key is not held.
  bool ReleaseHeld(std::uint16_t source) { return held_.Release(source); }
  // The same for every held key, in one call (the hook ends, the session is locked); an open
  // tap-or-hold decision is dropped, so nothing it would have put down can stay down.
  void ReleaseAllHeld() {
    taps_.Forget();
    steps_.Forget();
    held_.ReleaseAll();
  }
  // The key of the open tap-or-hold decision, 0 for none.
  std::uint16_t OpenTapHold() const { return taps_.Open(); }
  // The first step of two awaited; vk 0 for none.
  KeyChord AwaitedFirstStep() const { return steps_.Awaited(); }
  // Targets let go whose release may not have reached the system (see HeldKeyStage).
  int OwedReleaseCount() const { return held_.OwedCount(); }

  // While a key is held as another, the hook thread looks at the window in front every so
  // often, with no key to tell it: a window that the hook cannot hear (of higher integrity)
  // would have the source's release go by unseen, and the target would stay down there. Such a
  // window lets go of every held target. Asks the loader for a new window's step, never waits.
  // False once no key is held: the look may stop until the next one.
  bool WatchHeld();

 private:
  // Stages 5 and on: every event of the keyboard that is not a synthesized one.
  bool HandleKey(std::uint16_t vk, bool released);

  KeyOutput output_;
  OwnEventStage own_;
  SchemeStage scheme_;
  HeldKeyStage held_;
  PauseStage pause_;
  AltGrStage altGr_;
  ChordStage chords_;
  TapHoldStage taps_;
  SequenceStage steps_;
  LaunchStage launches_;
  TextStage texts_;
};
