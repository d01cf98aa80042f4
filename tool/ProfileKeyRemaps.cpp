// The single-key remaps of a profile (remapKeys, remapKeysToText): a key held as another, or a
// key that types a shortcut or a text.
#include <cstdint>
#include <string>
#include <vector>

#include "MappingText.h"
#include "ProfileConverter.h"
#include "ProfileKeyCodes.h"

namespace km_profile {
namespace {

// Why the one code of a single-key list is no key to press or to hold; empty when it is one.
std::string KeyProblem(const KeyList& list) {
  if (list.disable) return "\"Disable\" is no key to press";
  if (!list.unknown.empty()) {
    return "key code " + std::to_string(list.unknown[0]) + " is no key";
  }
  return {};
}

// The keys that a code of the profile stands for: a modifier or Windows key of either hand is
// both, since a keyboard hook sees the hand.
std::vector<std::uint16_t> HandKeys(unsigned code) {
  switch (code) {
    case 0x10: return {0xA0, 0xA1};
    case 0x11: return {0xA2, 0xA3};
    case 0x12: return {0xA4, 0xA5};
    case kEitherWinCode: return {0x5B, 0x5C};
    default: return {static_cast<std::uint16_t>(code)};
  }
}

}  // namespace

// One key for another, held as long as it is: Keyboard Manager's single-key remap. Why it
// cannot come over; empty when its mappings are made.
std::string Converter::SingleKeyMappings(RemapDraft& remap) const {
  const KeyList& source = remap.source;
  const KeyList& target = remap.target;
  if (source.codes.size() != 1) return "more than one key in a single-key remap";
  if (std::string problem = KeyProblem(source); !problem.empty()) return problem;
  const std::vector<std::uint16_t> keys = HandKeys(source.codes[0]);
  const bool modifierKey = source.keys.empty();
  if (!remap.text && target.codes.size() == 1) {
    if (std::string problem = KeyProblem(target); !problem.empty()) return problem;
    if (source.codes[0] == 0x90 || source.codes[0] == 0x91) {
      return std::string(source.codes[0] == 0x90 ? "Number Lock" : "Scroll Lock") +
             " cannot be held as another key here: Windows toggles it before a keyboard hook "
             "sees the press";
    }
    const unsigned code = target.codes[0];
    const auto vk = static_cast<std::uint16_t>(code == kEitherWinCode ? 0x5B : code);
    for (std::uint16_t key : keys) Add(remap, HeldSource(key), {HeldTarget(vk)}, false);
    return {};
  }
  // A key remapped to a shortcut or a text acts with whatever modifiers are held.
  if (modifierKey) {
    return std::string("a remap of a modifier key to a ") + (remap.text ? "text" : "shortcut") +
           ": here a modifier key can only be held as another key";
  }
  if (!remap.text) {
    if (std::string problem = ChordProblem(target, false); !problem.empty()) return problem;
    remap.handed = target.handed;
  }
  for (ModifierFlags extra = 0; extra <= kNamedModifiers; ++extra) {
    AddPressed(remap, {keys[0], extra}, extra);
  }
  return {};
}

}  // namespace km_profile
