#include "TapHoldStage.h"

KeyVerdict TapHoldStage::ContinueOpen(std::uint16_t vk, bool released) {
  if (state_ == State::kNone || vk != source_) {
    // Another key: a press decides the open decision held, and ends a tap's chance of a repress.
    if (released) return KeyVerdict::Next;
    if (vk != recentKey_) recent_ = false;
    if (state_ == State::kOpen) DecideHeld();
    return KeyVerdict::Next;
  }
  if (state_ == State::kRepress) {
    if (released) {
      state_ = State::kNone;
      output_->EndReplay();
    } else {
      chords_->Type(keys_.tap);  // a repeat types the chord again
    }
    return KeyVerdict::Consume;
  }
  if (!released) return KeyVerdict::Consume;  // a repeat while undecided
  output_->Port().CancelKeyTimer();
  state_ = State::kNone;
  if (Elapsed() < keys_.tapMs) {
    Tap();
    return KeyVerdict::Consume;
  }
  // Held past the tap time, the timer late: held, and let go now, in one call.
  output_->HoldBack();
  if (held_->Hold(source_, static_cast<std::uint8_t>(keys_.held))) held_->Release(source_);
  output_->Flush();
  return KeyVerdict::Consume;
}

KeyVerdict TapHoldStage::OpenDecision(std::uint16_t vk, const TapHold& t) {
  // A chord typed with a Windows key held is the user's Windows shortcut: the key passes.
  KeyPort& port = output_->Port();
  if (port.IsKeyDown(kVkLWin) || port.IsKeyDown(kVkRWin)) return KeyVerdict::Pass;
  // As for a held Caps Lock: its press never reaches the system, so a lock that is on (from
  // another program, or a window the hook cannot hear) goes off now, by one tap of ours.
  if (vk == kVkCapital && port.IsKeyToggled(kVkCapital)) {
    const KeyEvent tap[] = {{kVkCapital, false, false, kOwnEventMark},
                            {kVkCapital, true, false, kOwnEventMark}};
    output_->SendKeys(tap, 2);
  }
  const std::uint32_t now = port.Now();
  if (recent_ && vk == recentKey_ && now - tappedAt_ < t.tapMs) {
    recent_ = false;
    state_ = State::kRepress;
    source_ = vk;
    keys_ = t;
    chords_->Type(t.tap);
    return KeyVerdict::Consume;
  }
  recent_ = false;
  state_ = State::kOpen;
  source_ = vk;
  keys_ = t;
  pressedAt_ = now;
  port.SetKeyTimer(now + t.tapMs);
  return KeyVerdict::Consume;
}

void TapHoldStage::Tap() {
  chords_->Type(keys_.tap);
  output_->EndReplay();  // the source's release is now
  recent_ = true;
  recentKey_ = source_;
  tappedAt_ = output_->Port().Now();
}

void TapHoldStage::DecideHeld() {
  output_->Port().CancelKeyTimer();
  state_ = State::kNone;
  deciding_ = true;
  output_->HoldBack();
  held_->Hold(source_, static_cast<std::uint8_t>(keys_.held));
}

bool TapHoldStage::EndHoldBack(bool handled, std::uint16_t vk, bool extended) {
  deciding_ = false;
  if (!handled) {
    // The press itself was swallowed: it must follow the held key, not go ahead of it.
    const KeyEvent press{vk, false, extended, kOwnEventMark};
    output_->SendKeys(&press, 1);
  }
  output_->Flush();
  return true;
}

void TapHoldStage::OnTimer() {
  if (state_ != State::kOpen) return;
  // In front of a window the hook cannot hear, the source's release would go by unseen: held
  // now, the key would stay down there. The decision is dropped instead.
  KeyPort& port = output_->Port();
  const std::uintptr_t window = port.ForegroundWindow();
  if (window != 0 && port.CannotHear(window)) {
    state_ = State::kNone;
    return;
  }
  if (Elapsed() < keys_.tapMs) {
    // Early (the system's timers are coarse): wait for the rest.
    port.SetKeyTimer(pressedAt_ + keys_.tapMs);
    return;
  }
  state_ = State::kNone;
  held_->Hold(source_, static_cast<std::uint8_t>(keys_.held));
}

void TapHoldStage::Forget() {
  if (state_ == State::kOpen) output_->Port().CancelKeyTimer();
  state_ = State::kNone;
  recent_ = false;
}
