#include "SequenceStage.h"

namespace {

// Shift, Ctrl and Alt, and a key that the scheme holds as one of them: their presses and
// releases between the steps are the second step's modifiers, not the next key.
bool ActsAsModifier(std::uint16_t vk, const SchemeSnapshot* scheme) {
  return ModifierSlot(vk) >= 0 || (scheme != nullptr && ModifierSlot(scheme->HeldTarget(vk)) >= 0);
}

}  // namespace

KeyVerdict SequenceStage::StartAwaiting(std::uint16_t vk, std::uintptr_t window,
                                        const SchemeSnapshot& scheme) {
  if (chords_->WindowsKeyDown()) return KeyVerdict::Pass;
  const ModifierFlags mods = chords_->ReadModifiers();
  if (!scheme.StartsTwoStep(vk, mods)) return KeyVerdict::Next;
  // A replay still under way (its key held) is over: its release is no longer awaited here.
  if (state_ == State::kCompleted) output_->EndReplay();
  output_->SetKeyDownModifiers(mods);
  KeyPort& port = output_->Port();
  state_ = State::kAwaiting;
  first_ = {vk, mods};
  firstDown_ = true;
  window_ = window;
  pressedAt_ = port.Now();
  port.SetKeyTimer(pressedAt_ + kSecondStepMs);
  return KeyVerdict::Consume;
}

KeyVerdict SequenceStage::ContinueOpen(std::uint16_t vk, bool released, std::uintptr_t window,
                                       const SchemeSnapshot* scheme) {
  if (state_ == State::kCompleted) return ContinueCompleted(vk, released, scheme);
  if (state_ == State::kRetyped) {
    // The first step typed down: its key's repeats and release are the user's now, and no
    // first step again.
    if (vk != first_.vk) return KeyVerdict::Next;
    if (released) state_ = State::kNone;
    return KeyVerdict::Pass;
  }
  if (vk == first_.vk && (released || firstDown_)) {
    // The first step's key: its release and its repeats never reached the application.
    firstDown_ = !released;
    return KeyVerdict::Consume;
  }
  if (released || ActsAsModifier(vk, scheme)) return KeyVerdict::Next;
  // The next key. Another window in front, or no scheme: the first step is typed, and the key
  // goes its way behind it.
  if ((window != window_ && window != 0) || scheme == nullptr || chords_->WindowsKeyDown()) {
    TypeFirst(true);
    return KeyVerdict::Next;
  }
  if (Complete({vk, chords_->ReadModifiers()}, *scheme)) return KeyVerdict::Consume;
  TypeFirst(true);
  return KeyVerdict::Next;
}

bool SequenceStage::Complete(KeyChord second, const SchemeSnapshot& scheme) {
  const std::uint32_t* targets = nullptr;
  std::size_t count = 0;
  if (!scheme.FindSecondStep(first_, second, targets, count)) return false;
  if (state_ == State::kAwaiting) output_->Port().CancelKeyTimer();
  state_ = State::kCompleted;
  second_ = second;
  output_->SetKeyDownModifiers(second.modifiers);
  chords_->Replay(second.modifiers, targets, count);
  return true;
}

KeyVerdict SequenceStage::ContinueCompleted(std::uint16_t vk, bool released,
                                            const SchemeSnapshot* scheme) {
  if (vk == first_.vk && released && firstDown_) {
    // The first step's key let go after the second (rolled): its press never went out.
    firstDown_ = false;
    return KeyVerdict::Consume;
  }
  if (vk != second_.vk) return KeyVerdict::Next;
  if (released) {
    // As a chord's: the release of the source key reaches the application.
    state_ = State::kNone;
    output_->EndReplay();
    return KeyVerdict::Pass;
  }
  // A repeat replays again, as a chord's does, while the scheme still maps it.
  if (scheme != nullptr && Complete(second_, *scheme)) return KeyVerdict::Consume;
  return KeyVerdict::Next;
}

void SequenceStage::TypeFirst(bool beforeAKey) {
  if (state_ != State::kAwaiting) return;
  output_->Port().CancelKeyTimer();
  state_ = firstDown_ ? State::kRetyped : State::kNone;
  if (beforeAKey) {
    // The key that came goes out in the same call, after the first step.
    output_->HoldBack();
    missed_ = true;
  }
  chords_->Retype(first_, firstDown_);
}

void SequenceStage::OnTimer() {
  if (state_ != State::kAwaiting) return;
  const std::uint32_t due = pressedAt_ + kSecondStepMs;
  if (static_cast<std::int32_t>(output_->Port().Now() - due) < 0) {
    // Early (the system's timers are coarse): wait for the rest.
    output_->Port().SetKeyTimer(due);
    return;
  }
  TypeFirst(false);
}

void SequenceStage::NoteActivation(std::uintptr_t window) {
  if (state_ == State::kAwaiting && window != 0 && window != window_) TypeFirst(false);
}

void SequenceStage::Forget() {
  if (state_ == State::kAwaiting) output_->Port().CancelKeyTimer();
  state_ = State::kNone;
  missed_ = false;
}
