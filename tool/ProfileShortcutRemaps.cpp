// The shortcut remaps of a profile (remapShortcuts, remapShortcutsToText): a chord that types
// another chord or a text, or runs a program or opens a URI, also while other modifiers are held
// with it.
#include <cstdint>
#include <string>
#include <vector>

#include "MappingText.h"
#include "ProfileConverter.h"
#include "ProfileKeyCodes.h"

namespace km_profile {

// A shortcut for a shortcut or a text. Why it cannot come over; empty when its mappings are
// made.
std::string Converter::ShortcutMappings(RemapDraft& remap) const {
  if (std::string problem = ChordProblem(remap.source, true); !problem.empty()) return problem;
  if (!remap.text && !remap.launch) {
    if (std::string problem = ChordProblem(remap.target, false); !problem.empty()) return problem;
  }
  remap.handed = remap.source.handed || (!remap.text && remap.target.handed);
  const KeyChord from = ListChord(remap.source);
  if (remap.secondKey != 0) return TwoStepMappings(remap, from);
  // With exactMatch false the shortcut fires while other modifiers are held too; they stay
  // held on to its targets.
  for (ModifierFlags extra = 0; extra <= kNamedModifiers; ++extra) {
    if ((extra & from.modifiers) || (extra != 0 && remap.exactMatch)) continue;
    AddPressed(remap, {from.vk, static_cast<ModifierFlags>(from.modifiers | extra)}, extra);
  }
  return {};
}

// A chord of two (secondKeyOfChord): the shortcut, then its second key. Comes over as the
// shortcut itself, its second key with the shortcut's modifiers still held and with them let
// go: here each step is matched with its own, and a person types it either way.
std::string Converter::TwoStepMappings(RemapDraft& remap, KeyChord first) const {
  const std::int64_t second = remap.secondKey;
  if (second <= 0 || second >= 256 || !TwoStepKey(static_cast<std::uint16_t>(second))) {
    return "a chord whose second key (" +
           CodeName(second > 0 && second <= 0xFFFF ? static_cast<unsigned>(second) : 0u) +
           ") is no key that ends a step here: a modifier, a Windows key or no key";
  }
  if (!TwoStepKey(first.vk)) return "a chord whose first shortcut ends with a modifier key";
  const KeyChord t = ListChord(remap.target);
  const auto vk = static_cast<std::uint16_t>(second);
  for (const ModifierFlags held : {first.modifiers, ModifierFlags{0}}) {
    const KeyMapping m = TwoStepMapping({first, {vk, held}}, {PackChord(t)}, {});
    Add(remap, m.source, m.targets, held != first.modifiers);
    if (first.modifiers == 0) break;
  }
  return {};
}

// The mapping of one chord pressed, extra the modifiers held besides the remap's own: its text,
// or the target chord with the extra modifiers on it. A single key that types a shortcut or a
// text comes here too.
void Converter::AddPressed(RemapDraft& remap, KeyChord pressed, ModifierFlags extra) const {
  if (remap.text) {
    Add(remap, TextSourceOf(pressed), TextTargetsOf(remap), extra != 0);
    return;
  }
  if (remap.launch) {
    Add(remap, LaunchSource(pressed), LaunchTargets(remap.verb, remap.command), extra != 0);
    return;
  }
  const KeyChord t = ListChord(remap.target);
  Add(remap, PackChord(pressed),
      {PackChord({t.vk, static_cast<ModifierFlags>(t.modifiers | extra)})}, extra != 0);
}

}  // namespace km_profile
