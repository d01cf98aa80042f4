#include "MappingEdits.h"

#include "MappingText.h"
#include "SchemeProblems.h"

namespace {

bool PressedAlike(std::uint32_t a, std::uint32_t b) {
  const KeyChord x = PressedChord(a), y = PressedChord(b);
  return x.vk == y.vk && x.modifiers == y.modifiers;
}

}  // namespace

int MappingToReplace(const std::vector<KeyMapping>& mappings, const KeyMapping& edited,
                     int editedIndex) {
  const auto count = static_cast<int>(mappings.size());
  if (editedIndex >= count) return -1;
  if (editedIndex >= 0 &&
      PressedAlike(mappings[static_cast<std::size_t>(editedIndex)].source, edited.source)) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (i != editedIndex && PressedAlike(mappings[static_cast<std::size_t>(i)].source, edited.source)) {
      return i;
    }
  }
  return -1;
}

int ApplyMappingEdit(std::vector<KeyMapping>& mappings, int editedIndex, const KeyMapping& edited) {
  const int replaced = MappingToReplace(mappings, edited, editedIndex);
  int kept = editedIndex;
  if (kept < 0 || kept >= static_cast<int>(mappings.size())) {
    kept = replaced;
    if (kept < 0) {
      mappings.push_back(edited);
      return static_cast<int>(mappings.size()) - 1;
    }
  }
  mappings[static_cast<std::size_t>(kept)] = edited;
  if (replaced < 0) return kept;
  int result = kept;
  for (int i = static_cast<int>(mappings.size()) - 1; i >= 0; --i) {
    if (i == kept || !PressedAlike(mappings[static_cast<std::size_t>(i)].source, edited.source)) {
      continue;
    }
    mappings.erase(mappings.begin() + i);
    if (i < kept) --result;
  }
  return result;
}

DisplayText BriefTargetsText(const KeyMapping& mapping, KeyLayoutChar layout,
                             const DisplayText& heldSuffix, const DisplayText& noTargets) {
  if (mapping.targets.empty()) return noTargets;
  constexpr std::size_t kShown = 2;
  if (MappingTargetKind(mapping) != TargetKind::kChords || mapping.targets.size() <= kShown) {
    return MappingTargetsText(mapping, layout, heldSuffix);
  }
  const std::vector<std::uint32_t> first(mapping.targets.begin(), mapping.targets.begin() + kShown);
  return TargetsText(first, layout) + L", \u2026";
}

std::vector<std::wstring> ClashNotes(const std::vector<KeyMapping>& mappings, KeyLayoutChar layout,
                                     std::wstring_view firstActs, std::wstring_view rowActs) {
  std::vector<std::wstring> notes;
  for (const ChordClash& clash : FindChordClashes(mappings)) {
    // The chord as the list shows its first row.
    const std::wstring chord = SourceText(mappings[clash.mappings.front()], layout);
    if (clash.mappings.size() == 2 && clash.acting == clash.mappings.front()) {
      notes.push_back(FillText(firstActs, {chord}));
    } else {
      notes.push_back(FillText(rowActs, {chord, std::to_wstring(clash.mappings.size()),
                                         std::to_wstring(clash.acting + 1)}));
    }
  }
  return notes;
}

std::wstring JoinNotes(const std::vector<std::wstring>& notes, std::wstring_view separator) {
  std::wstring line;
  for (const std::wstring& note : notes) {
    if (note.empty()) continue;
    if (!line.empty()) line += separator;
    line += note;
  }
  return line;
}
