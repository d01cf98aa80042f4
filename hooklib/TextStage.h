// The translator's stage of texts: a chord that types a text as characters. Platform-free.
#pragma once

#include <cstdint>

#include "HeldKeyStage.h"
#include "KeyEvents.h"
#include "KeyOutput.h"
#include "SchemeLoader.h"

// Reached only through the chord stage's gate, for a chord that has no targets of its own and
// runs nothing: a chord's targets come first, then a launch, a text only where it has neither.
class TextStage {
 public:
  TextStage(KeyOutput& output, const HeldKeyStage& held) : output_(&output), held_(&held) {}

  // The last word: the text is typed, or the event passes.
  KeyVerdict Handle(std::uint16_t vk, bool released, const SchemeSnapshot& scheme);

 private:
  void ReplayText(const Hands& hands, const ChordTargets& text);

  KeyOutput* output_;
  const HeldKeyStage* held_;
};
