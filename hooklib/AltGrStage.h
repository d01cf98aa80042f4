// The translator's stage of the left Ctrl that Windows sends of its own with Right Alt on
// layouts with AltGr. Platform-free.
#pragma once

#include <cstdint>

#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeStage.h"

// The scan code of that Ctrl, as the low-level hook reports it: the left Ctrl's own (0x1D)
// with a bit that no key of a keyboard sets.
inline constexpr std::uint32_t kAltGrCtrlScan = 0x21D;
// How much later than that Ctrl its Right Alt may come: both come of one key, with one time.
inline constexpr std::uint32_t kAltGrPairMs = 16;

// On a layout with AltGr, Windows sends a left Ctrl right before each press of Right Alt, and
// lets it go with it. Where Right Alt is held as another key (Right Alt = held Left Win), that
// Ctrl would go with the target (Ctrl+Win: Right Alt+D makes a new virtual desktop). So it is
// swallowed with Right Alt, its repeats and its release too. A Ctrl of that scan code is kept
// back until the next key says what it was: Right Alt at once, or it goes out as it came.
class AltGrStage {
 public:
  AltGrStage(KeyOutput& output, const HeldKeyStage& held, SchemeStage& scheme)
      : output_(&output), held_(&held), scheme_(&scheme) {}

  // Every key of the keyboard asks, here in the header: one comparison unless a Ctrl of that
  // scan code is or was kept back.
  bool Concerns(std::uint32_t scanCode) const {
    return state_ != State::Idle || scanCode == kAltGrCtrlScan;
  }
  // Next but for that Ctrl, which is swallowed.
  KeyVerdict Handle(std::uint16_t vk, bool released, std::uint32_t scanCode, std::uint32_t time);
  // After a time without the hook: that Ctrl's release may have gone by unseen.
  void Forget() { state_ = State::Idle; }

 private:
  bool RightAltHeldHere();

  enum class State : std::uint8_t {
    Idle,
    Kept,       // the Ctrl's press was swallowed; its Right Alt is the next key, or it goes out
    Swallowed,  // the Ctrl is down with a held Right Alt: its repeats and release are ours
  };
  KeyOutput* output_;
  const HeldKeyStage* held_;
  SchemeStage* scheme_;
  State state_ = State::Idle;
  std::uint32_t keptAt_ = 0;
};
