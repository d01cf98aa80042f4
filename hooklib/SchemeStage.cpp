#include "SchemeStage.h"

#include <utility>

void SchemeStage::NoteNewForeground(std::uintptr_t window) {
  // The shell hook does not see every activation (Wine sends none, and on Windows it cannot
  // enter elevated or sandboxed processes), so the keyboard side checks the window in front
  // itself before it follows the generation. No window in front (a switch under way) keeps the
  // scheme as it is. The step itself (the program's path, the index) is file work: the loader
  // runs it.
  foregroundKnown_ = true;
  foreground_ = window;
  if (window != 0) RequestActivation(window);
}

void SchemeStage::RequestIndexCheck() {
  // A save made meanwhile is in force once the loader has it; this key does not wait for it.
  LoadRequest request;
  request.checkIndex = true;
  port_->Request(request);
}

void SchemeStage::NoteActivation(std::uintptr_t window) {
  if (window == 0 || (foregroundKnown_ && window == foreground_)) return;
  foregroundKnown_ = true;
  foreground_ = window;
  RequestActivation(window);
}

void SchemeStage::RequestActivation(std::uintptr_t window) {
  LoadRequest request;
  request.activate = true;
  request.window = window;
  request.lookUpAgain = lookUpAgain_;
  requested_ = port_->Request(request);
  pending_ = true;
  lookUpAgain_ = false;
}

const SchemeSnapshot* SchemeStage::FollowGeneration() {
  // Waits at most once per event, and at most once per request: past that the key passes
  // unmapped, and the first key after the loader answered uses its image. An image answers
  // only for the generation it was made for, and none answers while an activation step is
  // open: the block may still name the previous application's scheme.
  bool waitedNow = false;
  for (;;) {
    if (pending_) {
      std::uint32_t wait = 0;
      if (!waitedNow && !(waitedAny_ && waitedFor_ == requested_)) {
        wait = kSchemeWaitMs;
        waitedNow = true;
        waitedAny_ = true;
        waitedFor_ = requested_;
      }
      if (!port_->AwaitAnswer(requested_, wait)) return nullptr;
      pending_ = false;
    }
    if (std::unique_ptr<SchemeSnapshot> next = port_->TakeSnapshot()) active_ = std::move(next);
    const std::int32_t generation = port_->SchemeGeneration();
    if (generation <= 0) return nullptr;
    if (active_ && active_->Generation() == generation) return active_.get();
    // Published from elsewhere (another process's shell hook): the loader reads it. Asked once
    // per generation; a file that cannot be read gives an empty image, not another read.
    if (loadAskedFor_ == generation) return nullptr;
    loadAskedFor_ = generation;
    requested_ = port_->Request(LoadRequest{});
    pending_ = true;
  }
}
