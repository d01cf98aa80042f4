// The translator's stage of the window in front and its scheme. Platform-free.
#pragma once

#include <cstdint>
#include <memory>

#include "KeyEvents.h"
#include "SchemeLoader.h"

// Follows the window in front and the generation of the shared block, and holds the image of
// the scheme in use. The file work (the program's path, the index, the scheme's bytes) is the
// loader's, on a thread of its own; this side only asks, and waits for an answer at most
// kSchemeWaitMs once per request.
class SchemeStage {
 public:
  explicit SchemeStage(KeyPort& port) : port_(&port) {}

  // The scheme of the window in front, or null: then every key passes as typed. Every key of
  // the keyboard asks: while the same window stays in front this is one call and one
  // comparison before the generation is followed, here in the header.
  const SchemeSnapshot* Follow() {
    const std::uintptr_t foreground = port_->ForegroundWindow();
    if (!foregroundKnown_ || foreground != foreground_) {
      NoteNewForeground(foreground);
    } else if (foreground != 0 && port_->TimeToCheckIndex()) {
      RequestIndexCheck();
    }
    return FollowGeneration();
  }
  // The shell hook's word that a window came to the front: its activation step starts now, not
  // at the next key. 0, or the window already in front, changes nothing.
  void NoteActivation(std::uintptr_t window);
  // The next event runs the activation step whatever window is in front, and looks its
  // application up even when it is the published one.
  void ForgetForeground() {
    foregroundKnown_ = false;
    lookUpAgain_ = true;
  }
  // The window in front as last seen (0 for none).
  std::uintptr_t Foreground() const { return foreground_; }
  // The generation of the scheme image in use; 0 before the first.
  std::int32_t SeenGeneration() const { return active_ ? active_->Generation() : 0; }

 private:
  void NoteNewForeground(std::uintptr_t window);
  void RequestIndexCheck();
  void RequestActivation(std::uintptr_t window);
  const SchemeSnapshot* FollowGeneration();

  KeyPort* port_;
  bool foregroundKnown_ = false;
  bool lookUpAgain_ = false;
  std::uintptr_t foreground_ = 0;
  // The image in use, owned here: the loader never frees what this thread may read.
  std::unique_ptr<SchemeSnapshot> active_;
  // The last request whose answer decides which image is right (an activation step, or a load
  // for a generation published from elsewhere), and whether it is still open.
  std::uint32_t requested_ = 0;
  bool pending_ = false;
  std::uint32_t waitedFor_ = 0;  // the request whose wait is spent
  bool waitedAny_ = false;
  std::int32_t loadAskedFor_ = 0;  // the generation a load was last asked for
};
