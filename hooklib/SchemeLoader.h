// What the keyboard side reads from files, made on a thread of its own and handed to the hook
// thread as immutable images. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KeyChord.h"
#include "MappingText.h"
#include "SchemeFormat.h"

// The active scheme of one generation, as the hook thread uses it: the file's bytes and a table
// of the chords that can match at all. Never changes once made.
class SchemeSnapshot {
 public:
  // bytes: the scheme file as read; empty when it could not be read (then nothing is mapped,
  // and nothing is read again until the generation changes).
  SchemeSnapshot(std::int32_t generation, std::vector<std::uint8_t> bytes);

  std::int32_t Generation() const { return generation_; }
  SchemeImage Image() const { return SchemeImage(bytes_.data(), bytes_.size()); }
  // True when some mapping with targets or a text starts with vk (under any modifiers); keys at
  // or above 256 are always looked up.
  bool MapsKey(std::uint16_t vk) const {
    return vk >= 256 || (present_[vk] | text_[vk] | launch_[vk]) != 0;
  }
  // True when (vk, mods) may be mapped to targets, a text, a program or an address; only the
  // chord's Alt, Ctrl and Shift count.
  bool MayMap(std::uint16_t vk, ModifierFlags mods) const {
    return vk >= 256 || ((present_[vk] | text_[vk] | launch_[vk]) & (1u << (mods & 7))) != 0;
  }
  // True when (vk, mods) may run a program or open an address.
  bool MapsLaunch(std::uint16_t vk, ModifierFlags mods) const {
    return vk >= 256 || (launch_[vk] & (1u << (mods & 7))) != 0;
  }
  // True when (vk, mods) is mapped to targets (rather than to a text).
  bool MapsChord(std::uint16_t vk, ModifierFlags mods) const {
    return vk >= 256 || (present_[vk] & (1u << (mods & 7))) != 0;
  }
  // The key that vk acts as while held, or 0. Number Lock and Scroll Lock never act so:
  // Windows toggles them before a low-level hook sees them.
  std::uint8_t HeldTarget(std::uint16_t vk) const { return vk < 256 ? held_[vk] : 0; }
  // What vk does tapped and held, or null; its tap time is in range (kMinTapMs..kMaxTapMs).
  // Number Lock and Scroll Lock never act so, for the same reason.
  const TapHold* TapHoldOf(std::uint16_t vk) const {
    return vk < 256 && tapHoldIndex_[vk] != 0 ? &tapHolds_[tapHoldIndex_[vk] - 1u] : nullptr;
  }
  // True when some two-step mapping starts with vk (under any modifiers).
  bool StartsTwoStepKey(std::uint16_t vk) const { return vk < 256 && firstStep_[vk] != 0; }
  // True when (vk, mods) is the first step of a two-step mapping; a chord that is a mapping of
  // its own (targets, a text, a held key, a key tapped or held) never is: that mapping acts.
  bool StartsTwoStep(std::uint16_t vk, ModifierFlags mods) const {
    return vk < 256 && (firstStep_[vk] & (1u << (mods & 7))) != 0;
  }
  // The chords replayed for first then second (count of them at targets), or false.
  bool FindSecondStep(KeyChord first, KeyChord second, const std::uint32_t*& targets,
                      std::size_t& count) const;

 private:
  void NoteTapHold(const SchemeImage& image, std::uint16_t vk);
  void NoteTwoSteps(const SchemeImage& image);
  // One two-step mapping that acts: its steps packed, and its chords in twoStepTargets_.
  struct TwoStepEntry {
    std::uint32_t first, second;
    std::uint32_t begin, count;
  };

  std::int32_t generation_;
  std::vector<std::uint8_t> bytes_;
  std::uint8_t present_[256] = {};  // per vk, a bit per modifier word mapped to targets
  std::uint8_t text_[256] = {};     // the same for texts that can be typed
  std::uint8_t launch_[256] = {};   // the same for programs and addresses that can be handed over
  std::uint8_t held_[256] = {};
  std::vector<TapHold> tapHolds_;
  std::uint8_t tapHoldIndex_[256] = {};  // 1 + the index in tapHolds_, 0 for none
  std::uint8_t firstStep_[256] = {};     // per vk, a bit per modifier word that is a first step
  std::vector<TwoStepEntry> twoSteps_;   // ascending by first, then second
  std::vector<std::uint32_t> twoStepTargets_;
};

// True when targets are a text that the key path types: at least one UTF-16 code unit, every
// target marked kModText, at most kMaxTextLength code units (what `check` lets pass).
bool IsTypableText(const ChordTargets& targets);

// True when targets are a launch that the key path hands over: a known verb, then at most
// kMaxCommandLength code units, every target marked kModLaunch. An empty command is handed
// over too: the service says what is wrong with it.
bool IsLaunchTargets(const ChordTargets& targets);

// One request from the hook thread. Requests that arrive while the loader works are merged:
// the latest window wins, the flags add up.
struct LoadRequest {
  bool activate = false;  // run the activation step for window
  std::uintptr_t window = 0;
  bool lookUpAgain = false;
  // Look at the index's stamp for the window last activated, and look that window up again
  // when its application could not be told before.
  bool checkIndex = false;
};

// The file work the loader needs from the system.
class LoaderPort {
 public:
  // Resolves the window's application and publishes or withdraws its scheme in the block; false
  // when the application could not be told (then withdrawn), so that a later look may tell.
  virtual bool RunActivationStep(std::uintptr_t window, bool lookUpAgain) = 0;
  // The scheme index's last-write time, 0 when it cannot be told.
  virtual std::uint64_t IndexStamp() = 0;
  virtual std::int32_t SchemeGeneration() = 0;
  // Reads the scheme file that the block names now; false when it cannot be read.
  virtual bool ReadActiveScheme(std::vector<std::uint8_t>& bytes) = 0;

 protected:
  ~LoaderPort() = default;
};

class SchemeLoader {
 public:
  explicit SchemeLoader(LoaderPort& port) : port_(&port) {}

  // Runs one request; answers the image of the generation the block names afterwards when
  // that generation is positive and no image was made for it yet, else null.
  std::unique_ptr<SchemeSnapshot> Run(const LoadRequest& request);

 private:
  LoaderPort* port_;
  std::uint64_t indexStamp_ = 0;  // the index's stamp at the last activation step
  std::uintptr_t window_ = 0;     // the window of the last activation step
  bool resolved_ = true;          // whether that step could tell the window's application
  std::int32_t built_ = 0;        // the generation of the last image made
};
