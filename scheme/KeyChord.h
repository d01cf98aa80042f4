// Key chords: a virtual key with Shift, Ctrl and Alt, in the forms in which chords travel.
// Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Modifier word: the values in which a hot-key control reports its modifier keys.
using ModifierFlags = std::uint16_t;
inline constexpr ModifierFlags kModShift = 0x01;
inline constexpr ModifierFlags kModCtrl = 0x02;
inline constexpr ModifierFlags kModAlt = 0x04;

// Two high bits of the word mark the mapping kinds that are no chord replay. A record is of such
// a kind only when its source and every one of its targets carry the bit (see IsHeldMapping and
// IsTextMapping); the key path searches with Shift, Ctrl and Alt only, so a program that knows
// neither kind never matches such a source and passes the key through.
//  - held: the source key (no other modifier) acts as its one target key for as long as it is held;
//    the target is {vk, kModHeld}.
//  - text: the source chord types a text; each target is {UTF-16 code unit, kModText}, in order.
//  - launch (both bits, see IsLaunchMapping): the source chord runs a program or opens an
//    address; the first target is {verb, kModLaunch} (LaunchVerb in MappingText.h), each one
//    after it a UTF-16 code unit of the command, {unit, kModLaunch}, in order. A program that
//    knows only the first two kinds takes it for neither: its targets carry both bits.
//  - tapped or held: kModHeld and the bit kModTap on the source key and on each of its three
//    targets: the chord typed at a tap (its Shift, Ctrl and Alt beside the bits), the key held,
//    and the tap time in ms as the third target's vk (0: the default). A program that knows
//    only the kinds above takes it for none of them (kModTap, three targets).
inline constexpr ModifierFlags kModHeld = 0x4000;
inline constexpr ModifierFlags kModText = 0x8000;
inline constexpr ModifierFlags kModLaunch = kModHeld | kModText;
inline constexpr ModifierFlags kModTap = 0x2000;
inline constexpr ModifierFlags kModTapHold = kModHeld | kModTap;
// A bit of its own marks a source of two steps (Ctrl+K, Ctrl+C): the source is the first step
// with it beside its Shift, Ctrl and Alt, the first target the second step with it beside its
// own, and the targets after that are the chords replayed. Neither step carries the held,
// text or tap bits, so a program that knows only the kinds above takes the record for a chord
// replay whose source no key press matches, and passes the key through.
inline constexpr ModifierFlags kModTwoStep = 0x1000;

struct KeyChord {
  std::uint16_t vk = 0;  // 0 means no key
  ModifierFlags modifiers = 0;

  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Packed chord: vk in bits 0-15, modifiers in bits 16-31 (memory and scheme files).
constexpr std::uint32_t PackChord(KeyChord c) {
  return static_cast<std::uint32_t>(c.vk) | (static_cast<std::uint32_t>(c.modifiers) << 16);
}
constexpr KeyChord UnpackChord(std::uint32_t packed) {
  return {static_cast<std::uint16_t>(packed & 0xFFFF), static_cast<std::uint16_t>(packed >> 16)};
}

// Item-data chord: vk in bits 16-31, modifiers in bits 0-15 (the editor's list item data).
constexpr std::uint32_t ChordToItemData(KeyChord c) {
  return (static_cast<std::uint32_t>(c.vk) << 16) | c.modifiers;
}
constexpr KeyChord ChordFromItemData(std::uint32_t data) {
  return {static_cast<std::uint16_t>(data >> 16), static_cast<std::uint16_t>(data & 0xFFFF)};
}

// Hot-key control value: vk in the low byte, modifier bits in the high byte.
constexpr std::uint16_t ChordToHotKey(KeyChord c) {
  return static_cast<std::uint16_t>((c.vk & 0xFF) | ((c.modifiers & 0xFF) << 8));
}
constexpr KeyChord ChordFromHotKey(std::uint16_t value) {
  return {static_cast<std::uint16_t>(value & 0xFF), static_cast<std::uint16_t>(value >> 8)};
}

// Orders by vk, then modifiers, both unsigned. Negative, zero or positive.
constexpr int CompareChords(KeyChord a, KeyChord b) {
  if (a.vk != b.vk) return a.vk < b.vk ? -1 : 1;
  if (a.modifiers != b.modifiers) return a.modifiers < b.modifiers ? -1 : 1;
  return 0;
}

// One mapping: a source chord and the targets replayed in its place, in order.
struct KeyMapping {
  std::uint32_t source = 0;            // packed chord
  std::vector<std::uint32_t> targets;  // packed chords, replay order
  std::string description;             // ANSI text

  friend bool operator==(const KeyMapping&, const KeyMapping&) = default;
};

// The mapping kinds marked by kModHeld and kModText (see there). Anything else is a chord replay,
// whatever bits its chords carry.
inline bool IsHeldMapping(const KeyMapping& m) {
  return UnpackChord(m.source).modifiers == kModHeld && m.targets.size() == 1 &&
         UnpackChord(m.targets[0]).modifiers == kModHeld;
}
inline bool IsTextMapping(const KeyMapping& m) {
  if (!(UnpackChord(m.source).modifiers & kModText) || m.targets.empty()) return false;
  for (std::uint32_t t : m.targets)
    if (UnpackChord(t).modifiers != kModText) return false;
  return true;
}
// Verbs 1 (run) and 2 (open) are known; a record with another is a chord replay that never acts.
inline bool IsLaunchMapping(const KeyMapping& m) {
  if ((UnpackChord(m.source).modifiers & kModLaunch) != kModLaunch || m.targets.empty()) {
    return false;
  }
  for (std::uint32_t t : m.targets)
    if (UnpackChord(t).modifiers != kModLaunch) return false;
  const std::uint16_t verb = UnpackChord(m.targets[0]).vk;
  return verb == 1 || verb == 2;
}

// A key tapped or held, as its mapping's targets say.
struct TapHold {
  KeyChord tap;              // typed at a tap
  std::uint16_t held = 0;    // the key it acts as once held
  std::uint16_t tapMs = 0;   // the tap time; 0 for the default
};
inline constexpr std::uint16_t kDefaultTapMs = 200, kMinTapMs = 50, kMaxTapMs = 1000;

inline bool IsTapHoldMapping(const KeyMapping& m) {
  if ((UnpackChord(m.source).modifiers & kModTapHold) != kModTapHold || m.targets.size() != 3) {
    return false;
  }
  const ModifierFlags tapMods = UnpackChord(m.targets[0]).modifiers;
  return (tapMods & ~(kModTapHold | 7)) == 0 && (tapMods & kModTapHold) == kModTapHold &&
         UnpackChord(m.targets[1]).modifiers == kModTapHold &&
         UnpackChord(m.targets[2]).modifiers == kModTapHold;
}
// The parts of a mapping that IsTapHoldMapping accepts.
inline TapHold TapHoldOf(const KeyMapping& m) {
  const KeyChord tap = UnpackChord(m.targets[0]);
  return {{tap.vk, static_cast<ModifierFlags>(tap.modifiers & ~kModTapHold)},
          UnpackChord(m.targets[1]).vk,
          UnpackChord(m.targets[2]).vk};
}
inline std::vector<std::uint32_t> TapHoldTargets(const TapHold& t) {
  return {PackChord({t.tap.vk, static_cast<ModifierFlags>(t.tap.modifiers | kModTapHold)}),
          PackChord({t.held, kModTapHold}), PackChord({t.tapMs, kModTapHold})};
}
// Whether the key path acts on source tapped or held so: as a whole or not at all (a tap chord
// and a key held below 256, the tap time the default or in range; never Number Lock or Scroll
// Lock, which Windows toggles before a hook sees them).
inline bool TapHoldActs(std::uint16_t source, const TapHold& t) {
  const bool timeFits = t.tapMs == 0 || (t.tapMs >= kMinTapMs && t.tapMs <= kMaxTapMs);
  return source > 0 && source < 256 && source != 0x90 && source != 0x91 && t.tap.vk > 0 &&
         t.tap.vk < 256 && t.held > 0 && t.held < 256 && timeFits;
}
inline std::uint32_t TapHoldSource(KeyChord chord) {
  return PackChord({chord.vk, static_cast<ModifierFlags>(chord.modifiers | kModTapHold)});
}

// A source of two steps, as its mapping's marks say (for the text form: any other bits beside).
inline bool IsTwoStepMapping(const KeyMapping& m) {
  return (UnpackChord(m.source).modifiers & kModTwoStep) && !m.targets.empty() &&
         (UnpackChord(m.targets[0]).modifiers & kModTwoStep);
}
struct TwoStep {
  KeyChord first, second;  // without the mark
};
inline TwoStep TwoStepOf(const KeyMapping& m) {
  const KeyChord a = UnpackChord(m.source), b = UnpackChord(m.targets[0]);
  return {{a.vk, static_cast<ModifierFlags>(a.modifiers & ~kModTwoStep)},
          {b.vk, static_cast<ModifierFlags>(b.modifiers & ~kModTwoStep)}};
}
inline std::uint32_t TwoStepChord(KeyChord step) {
  return PackChord({step.vk, static_cast<ModifierFlags>(step.modifiers | kModTwoStep)});
}
// The record of first, then second, replaying targets.
inline KeyMapping TwoStepMapping(const TwoStep& steps, const std::vector<std::uint32_t>& targets,
                                 std::string description) {
  KeyMapping m{TwoStepChord(steps.first), {TwoStepChord(steps.second)}, std::move(description)};
  m.targets.insert(m.targets.end(), targets.begin(), targets.end());
  return m;
}
// A key that a step can end with: below 256, and none of Shift, Ctrl, Alt and the Windows keys
// (the modifiers of the steps, and of the user's Windows shortcuts).
constexpr bool TwoStepKey(std::uint16_t vk) {
  return vk > 0 && vk < 256 && !(vk >= 0x10 && vk <= 0x12) && !(vk >= 0xA0 && vk <= 0xA5) &&
         vk != 0x5B && vk != 0x5C;
}
// Whether the key path acts on it: both steps such keys with Shift, Ctrl and Alt alone,
// and at least one chord to replay.
inline bool TwoStepActs(const KeyMapping& m) {
  if (!IsTwoStepMapping(m) || m.targets.size() < 2) return false;
  const TwoStep s = TwoStepOf(m);
  for (const KeyChord& step : {s.first, s.second}) {
    if (!TwoStepKey(step.vk) || (step.modifiers & ~7) != 0) return false;
  }
  return true;
}
// How long the second step is awaited.
inline constexpr std::uint32_t kSecondStepMs = 1000;

// Text shown to the user (wide, for the W API). The one place that fixes its type.
using DisplayText = std::wstring;

// The keyboard layout's character for a key with no modifier or lock key down, or 0 when the
// key types none. The Windows build passes one over MapVirtualKeyA and ToAscii.
using KeyLayoutChar = wchar_t (*)(std::uint16_t vk);

// The editor's text of a chord, such as Ctrl+Shift+F5.
DisplayText KeyChordToText(std::uint16_t vk, std::uint16_t modifiers, KeyLayoutChar layout);
