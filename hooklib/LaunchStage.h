// The translator's stage of programs and addresses: a chord that runs a program or opens an
// address is swallowed, and the request handed to the service. Platform-free.
#pragma once

#include <cstdint>

#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// Reached only through the chord stage's gate, for a chord that has no targets of its own. The
// hook starts nothing itself: the port copies the command and tells the service, which starts
// the program on a thread of its own. The source's release passes, as a chord's does.
class LaunchStage {
 public:
  LaunchStage(KeyOutput& output, const HeldKeyStage& held) : output_(&output), held_(&held) {}

  // Next when the chord runs nothing (a text may be mapped to it).
  KeyVerdict Handle(std::uint16_t vk, bool released, const SchemeSnapshot& scheme) {
    if (!scheme.MapsLaunch(vk, output_->KeyDownModifiers())) return KeyVerdict::Next;
    return HandleLaunch(vk, released, scheme);
  }

 private:
  KeyVerdict HandleLaunch(std::uint16_t vk, bool released, const SchemeSnapshot& scheme);

  KeyOutput* output_;
  const HeldKeyStage* held_;
  std::uint16_t launched_ = 0;  // the source key of the last hand-over, until its release
};
