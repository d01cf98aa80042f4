// The translator's first stage: synthesized events. Platform-free.
#pragma once

#include <cstdint>

#include "KeyEvents.h"
#include "KeyOutput.h"

// Synthesized events are never translated: ours come back into the hook, and a target that
// equals a source must not be replayed again; other programs' pass untouched. The one event
// swallowed is our re-press of a modifier whose physical release came through first.
class OwnEventStage {
 public:
  explicit OwnEventStage(const KeyOutput& output) : output_(&output) {}

  // Next for an event of the keyboard; the last word on every injected one. Every event of
  // the desktop meets it first: it stays here, in the header.
  KeyVerdict Handle(std::uint16_t vk, std::uint32_t flags, std::uintptr_t extraInfo) const;

 private:
  const KeyOutput* output_;
};

inline KeyVerdict OwnEventStage::Handle(std::uint16_t vk, std::uint32_t flags,
                                 std::uintptr_t extraInfo) const {
  if (!(flags & kKeyEventInjected)) return KeyVerdict::Next;
  // Windows appends SendInput's events to the queue the keyboard feeds: a user who lets go of
  // Ctrl while the hook works on Ctrl+B has that release queued before the replay's "press
  // Ctrl again", and Ctrl would then stay down for the application. Our re-press of a key
  // whose physical release came through first is dropped. (Wine sends synchronously: there
  // the re-press always comes back before any later physical event.)
  const int slot = ModifierSlot(vk);
  const bool released = (flags & kKeyEventReleased) != 0;
  const bool stale = extraInfo == kOwnRestoreMark && !released && slot >= 0 &&
                     output_->PhysicallyUp(slot);
  return stale ? KeyVerdict::Consume : KeyVerdict::Pass;
}
