// The text of a text mapping as UTF-16 and back into targets. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KeyChord.h"

// The longest text a mapping types, in UTF-16 code units (a character beyond the BMP, such as
// an emoji, counts two): the replay sends it in one call of two events a unit.
inline constexpr std::size_t kMaxTextLength = 1000;

// The code units that a mapping's targets hold, one a target, whatever their bits.
inline std::u16string TargetUnits(const std::vector<std::uint32_t>& targets) {
  std::u16string text;
  text.reserve(targets.size());
  for (std::uint32_t t : targets) text += static_cast<char16_t>(UnpackChord(t).vk);
  return text;
}

// Appends one code point as the UTF-16 code units a text mapping types.
inline void AppendUtf16(std::u16string& units, char32_t cp) {
  if (cp >= 0x10000) {
    units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    units += static_cast<char16_t>(cp);
  }
}

// The targets that type text, in order.
inline std::vector<std::uint32_t> TextTargets(std::u16string_view text) {
  std::vector<std::uint32_t> targets;
  targets.reserve(text.size());
  for (char16_t u : text) targets.push_back(PackChord({static_cast<std::uint16_t>(u), kModText}));
  return targets;
}

// A source chord marked as a text mapping's, and the plain chord it stands for.
inline std::uint32_t TextSource(KeyChord chord) {
  return PackChord({chord.vk, static_cast<ModifierFlags>(chord.modifiers | kModText)});
}
inline std::uint32_t HeldSource(std::uint16_t vk) { return PackChord({vk, kModHeld}); }
inline std::uint32_t HeldTarget(std::uint16_t vk) { return PackChord({vk, kModHeld}); }

// What a launch mapping does with its command (the vk of its first target, see kModLaunch).
enum class LaunchVerb : std::uint16_t {
  kRun = 1,   // a program and its arguments, found as the Run box finds it
  kOpen = 2,  // a URL, a document or a folder, opened with its associated program
};
// The longest command a launch mapping hands over, in UTF-16 code units.
inline constexpr std::size_t kMaxCommandLength = 1000;

inline std::uint32_t LaunchSource(KeyChord chord) {
  return PackChord({chord.vk, static_cast<ModifierFlags>(chord.modifiers | kModLaunch)});
}
// The verb, then the command's code units.
inline std::vector<std::uint32_t> LaunchTargets(LaunchVerb verb, std::u16string_view command) {
  std::vector<std::uint32_t> targets;
  targets.reserve(command.size() + 1);
  targets.push_back(PackChord({static_cast<std::uint16_t>(verb), kModLaunch}));
  for (char16_t u : command) targets.push_back(PackChord({static_cast<std::uint16_t>(u), kModLaunch}));
  return targets;
}
// A launch mapping's verb and command (meaningful where IsLaunchMapping holds).
inline LaunchVerb MappingVerb(const KeyMapping& m) {
  return static_cast<LaunchVerb>(m.targets.empty() ? 0 : UnpackChord(m.targets[0]).vk);
}
inline std::u16string LaunchCommand(const KeyMapping& m) {
  std::u16string command;
  for (std::size_t i = 1; i < m.targets.size(); ++i) {
    command += static_cast<char16_t>(UnpackChord(m.targets[i]).vk);
  }
  return command;
}

// The chord a person presses for a mapping's source: the marks of the kinds taken off.
inline KeyChord PressedChord(std::uint32_t source) {
  const KeyChord c = UnpackChord(source);
  const ModifierFlags tap = (c.modifiers & kModTapHold) == kModTapHold ? kModTap : 0;
  return {c.vk, static_cast<ModifierFlags>(c.modifiers & ~(kModHeld | kModText | tap))};
}

// What a person presses for a mapping, as one value: its pressed chord, or both steps of two
// (the first step keeps its mark, so no chord of one step is pressed alike).
inline std::uint64_t PressedSteps(const KeyMapping& m) {
  const std::uint64_t first = PackChord(PressedChord(m.source));
  return IsTwoStepMapping(m) ? first | (static_cast<std::uint64_t>(m.targets[0]) << 32) : first;
}
