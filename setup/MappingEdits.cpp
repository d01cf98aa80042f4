#include "MappingEdits.h"

#include "MappingText.h"
#include "SchemeProblems.h"

namespace {

bool PressedAlike(const KeyMapping& a, const KeyMapping& b) {
  return PressedSteps(a) == PressedSteps(b);
}

}  // namespace

int MappingToReplace(const std::vector<KeyMapping>& mappings, const KeyMapping& edited,
                     int editedIndex) {
  const auto count = static_cast<int>(mappings.size());
  if (editedIndex >= count) return -1;
  if (editedIndex >= 0 &&
      PressedAlike(mappings[static_cast<std::size_t>(editedIndex)], edited)) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (i != editedIndex && PressedAlike(mappings[static_cast<std::size_t>(i)], edited)) {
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
    if (i == kept || !PressedAlike(mappings[static_cast<std::size_t>(i)], edited)) {
      continue;
    }
    mappings.erase(mappings.begin() + i);
    if (i < kept) --result;
  }
  return result;
}

DisplayText BriefTargetsText(const KeyMapping& mapping, KeyLayoutChar layout,
                             const DisplayText& heldSuffix, const DisplayText& noTargets) {
  const std::size_t from = IsTwoStepMapping(mapping) ? 1 : 0;  // the second step is no target
  if (mapping.targets.size() <= from) return noTargets;
  constexpr std::size_t kShown = 2;
  if (MappingTargetKind(mapping) != TargetKind::kChords ||
      mapping.targets.size() - from <= kShown) {
    return MappingTargetsText(mapping, layout, heldSuffix);
  }
  const std::vector<std::uint32_t> first(mapping.targets.begin() + from,
                                         mapping.targets.begin() + from + kShown);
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

KeyChord FirstStepClashOf(const std::vector<KeyMapping>& mappings, const KeyMapping& edited,
                         int editedIndex) {
  std::vector<KeyMapping> after = mappings;
  const auto index = static_cast<std::size_t>(ApplyMappingEdit(after, editedIndex, edited));
  for (const StepClash& clash : FindFirstStepClashes(after)) {
    if (clash.twoSteps == index || clash.own == index) return clash.first;
  }
  return {};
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
