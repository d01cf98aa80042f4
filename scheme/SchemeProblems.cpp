#include "SchemeProblems.h"

#include <algorithm>
#include <map>

#include "MappingText.h"
#include "SchemeFormat.h"

PathVerdict JudgeApplicationPath(const std::string& applicationPath,
                                 const EnvironmentLookup& environment,
                                 LeadBytePredicate isLeadByte) {
  PathVerdict verdict;
  if (applicationPath.empty()) {
    verdict.problem = PathProblem::kEmpty;
    return verdict;
  }
  if (applicationPath.size() > kSchemeMaxAppPath) {
    verdict.problem = PathProblem::kTooLong;
    return verdict;
  }
  if (applicationPath[0] == '%') {
    // Only a closed %NAME% is expanded; anything else is taken as it stands, by the index too.
    const std::size_t close = applicationPath.find('%', 1);
    if (close == std::string::npos) return verdict;
    verdict.variable = applicationPath.substr(1, close - 1);
    std::string value;
    char field[kIndexFieldSize];
    SetField(field, applicationPath);
    if (verdict.variable.empty() || !environment(verdict.variable, value)) {
      verdict.problem = PathProblem::kUndefinedVariable;
    } else if (!ExpandApplicationPath(field, environment)) {
      verdict.problem = PathProblem::kExpandedTooLong;
    }
    return verdict;
  }
  // A program's path as the library resolves it begins with a drive (C:\) or a share
  // (\\server\) and never holds * or ?.
  const bool rooted = (applicationPath.size() >= 3 && applicationPath[1] == ':' &&
                       (applicationPath[2] == '\\' || applicationPath[2] == '/')) ||
                      applicationPath.rfind("\\\\", 0) == 0;
  if (applicationPath != kEveryProgramPath &&
      applicationPath.find_first_of("*?") != std::string::npos) {
    verdict.problem = PathProblem::kWildcard;
  } else if (ApplicationPathForm(applicationPath, isLeadByte) == IndexMatch::kFullPath &&
             !rooted) {
    verdict.problem = PathProblem::kNotProgramPath;
  }
  return verdict;
}

bool NoProgramGets(PathProblem problem) {
  return problem != PathProblem::kNone && problem != PathProblem::kTooLong;
}

namespace {

// As the hook's scheme table takes them (the keys it sees have codes below 256).
bool ActsHeld(const KeyMapping& m) {
  const KeyChord source = UnpackChord(m.source);
  if (!IsHeldMapping(m) || source.vk == 0x90 || source.vk == 0x91) return false;
  const std::uint16_t target = UnpackChord(m.targets[0]).vk;
  return target > 0 && target < 256;
}

bool ActsAsText(const KeyMapping& m) {
  return IsTextMapping(m) && m.targets.size() <= kMaxTextLength;
}

// The first of the clash whose source is exactly chord, as the file's search finds it.
const KeyMapping* FirstWithSource(const std::vector<KeyMapping>& mappings,
                                  const std::vector<std::size_t>& clash, KeyChord chord,
                                  std::size_t& index) {
  for (std::size_t i : clash) {
    const KeyChord source = UnpackChord(mappings[i].source);
    if (source.vk == chord.vk && source.modifiers == chord.modifiers) {
      index = i;
      return &mappings[i];
    }
  }
  return nullptr;
}

std::size_t ActingOf(const std::vector<KeyMapping>& mappings, const ChordClash& clash) {
  const KeyChord p = clash.pressed;
  std::size_t i = 0;
  if (p.modifiers == 0) {
    const KeyMapping* held = FirstWithSource(mappings, clash.mappings, {p.vk, kModHeld}, i);
    if (held && ActsHeld(*held)) return i;
  }
  if (p.modifiers == 0) {
    const KeyMapping* tapHold = FirstWithSource(mappings, clash.mappings, {p.vk, kModTapHold}, i);
    if (tapHold && IsTapHoldMapping(*tapHold) && TapHoldActs(p.vk, TapHoldOf(*tapHold))) return i;
  }
  const KeyMapping* chord = FirstWithSource(mappings, clash.mappings, p, i);
  if (chord && !chord->targets.empty()) return i;
  const KeyMapping* launch = FirstWithSource(
      mappings, clash.mappings, {p.vk, static_cast<ModifierFlags>(p.modifiers | kModLaunch)}, i);
  if (launch && IsLaunchMapping(*launch) && launch->targets.size() <= kMaxCommandLength + 1) {
    return i;
  }
  const KeyMapping* text = FirstWithSource(
      mappings, clash.mappings, {p.vk, static_cast<ModifierFlags>(p.modifiers | kModText)}, i);
  if (text && ActsAsText(*text)) return i;
  return clash.mappings.front();
}

}  // namespace

std::vector<ChordClash> FindChordClashes(const std::vector<KeyMapping>& mappings) {
  std::map<std::uint64_t, std::size_t> clashOf;  // pressed steps -> index in clashes
  std::vector<ChordClash> clashes;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const KeyChord pressed = PressedChord(mappings[i].source);
    const auto [it, inserted] = clashOf.emplace(PressedSteps(mappings[i]), clashes.size());
    if (inserted) clashes.push_back({pressed, {}, 0});
    clashes[it->second].mappings.push_back(i);
  }
  std::erase_if(clashes, [](const ChordClash& c) { return c.mappings.size() < 2; });
  for (ChordClash& c : clashes) c.acting = ActingOf(mappings, c);
  return clashes;
}

std::vector<StepClash> FindFirstStepClashes(const std::vector<KeyMapping>& mappings) {
  std::map<std::uint32_t, std::size_t> ownOf;  // pressed chord -> its first mapping of one step
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (!IsTwoStepMapping(mappings[i])) {
      ownOf.emplace(PackChord(PressedChord(mappings[i].source)), i);
    }
  }
  std::vector<StepClash> clashes;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (!IsTwoStepMapping(mappings[i])) continue;
    const KeyChord first = TwoStepOf(mappings[i]).first;
    if (const auto it = ownOf.find(PackChord(first)); it != ownOf.end()) {
      clashes.push_back({i, it->second, first});
    }
  }
  return clashes;
}
