// The per-program lists of a profile (appSpecific): the scheme each program named gets, and the
// schemes made of every list, one mapping a chord, the global remaps copied into each program's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MappingText.h"
#include "ProfileConverter.h"
#include "ProfileText.h"
#include "SchemeFormat.h"
#include "SchemeText.h"

namespace km_profile {

namespace {

// The first step of a mapping of two steps, packed; of any other, a value no chord packs to.
std::uint64_t FirstStepOf(const KeyMapping& m) {
  return IsTwoStepMapping(m) ? PackChord(TwoStepOf(m).first) : ~std::uint64_t{0};
}

}  // namespace

// The layer of a per-program remap's program, new for the first remap of it. Why the program
// name cannot name a scheme; empty when it can.
std::string Converter::ProgramLayer(const RemapDraft& remap, Layer*& layer) {
  if (std::string problem = ProgramNameProblem(remap.program); !problem.empty()) return problem;
  // targetApp is the process name with or without its extension: Microsoft.Photos is
  // Microsoft.Photos.exe.
  std::string name = remap.program;
  std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  if (tail != ".exe") name += ".exe";
  std::string bytes;
  if (!options_.codePage || !options_.codePage->FromUtf8(name, bytes)) {
    return "the program name \"" + name + "\" cannot be written in " +
           (options_.codePage ? options_.codePage->Name() : "the code page");
  }
  if (bytes.size() + 4 > kSchemeMaxAppPath) {
    return "the program name \"" + name + "\" is longer than a scheme file holds";
  }
  std::string folded = bytes;
  for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  auto it = std::find_if(programs_.begin(), programs_.end(),
                         [&](const Layer& l) { return l.folded == folded; });
  if (it == programs_.end()) {
    programs_.push_back({folded, bytes, {}});
    it = programs_.end() - 1;
  }
  layer = &*it;
  return {};
}

// One mapping per source chord: the first stays; a later one with other targets is
// reported, one with the same targets is the same remap and goes quietly.
// The chords a remap stands for with extra modifiers give way to any remap of the chord
// itself, and to one of them that comes first, without a word: the remap itself came over.
std::vector<KeyMapping> Converter::Distinct(std::vector<Candidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.expanded != b.expanded) return a.expanded < b.expanded;
                     return a.singleKey < b.singleKey;
                   });
  std::vector<KeyMapping> mappings;
  // A chord here is a first step of two or a mapping of its own: the one of its own stays.
  std::set<std::uint32_t> alone;
  for (const Candidate& c : candidates) {
    if (!IsTwoStepMapping(c.mapping)) alone.insert(PackChord(PressedChord(c.mapping.source)));
  }
  std::map<std::uint64_t, const Candidate*> first;  // by the chord pressed, or both steps
  for (const Candidate& c : candidates) {
    if (IsTwoStepMapping(c.mapping) && alone.count(PackChord(TwoStepOf(c.mapping).first)) != 0) {
      if (c.expanded) continue;  // its remap is named once, for the shortcut's own form
      order_ = c.order;
      Report(c.where, c.original,
             "its first shortcut " + ChordToSchemeText(TwoStepOf(c.mapping).first) +
                 " is remapped alone too: a chord here is either a first step of two or a "
                 "mapping of its own");
      continue;
    }
    const auto [it, inserted] = first.emplace(PressedSteps(c.mapping), &c);
    if (inserted) {
      mappings.push_back(c.mapping);
      carried_.push_back(c.order);
      out_.expanded = out_.expanded || c.expanded;
      out_.textsAsKeys = out_.textsAsKeys || c.asKeys;
      continue;
    }
    if (c.expanded || it->second->mapping == c.mapping) {
      carried_.push_back(c.order);
      continue;
    }
    order_ = c.order;
    Report(c.where, c.original,
           "the same chord here (" + MappingSourceText(c.mapping) + ") as " +
               it->second->where + " " + it->second->original + ", with other targets" +
               (c.handed || it->second->handed ? ": left- and right-hand modifiers are one here"
                                               : ""));
  }
  return mappings;
}

void Converter::Assemble() {
  const std::vector<KeyMapping> every = Distinct(star_.candidates);
  if (!every.empty()) {
    out_.schemes.push_back({kEveryOtherProgram, kEveryOtherProgramFile, every, every.size()});
  }
  // A program with a scheme of its own does not get the one for every other program, so the
  // global remaps go into its scheme too, except where it remaps the same chord itself (its
  // own remap wins there, as in Keyboard Manager).
  for (const Layer& program : programs_) {
    ProfileScheme scheme;
    scheme.applicationPath = program.applicationPath;
    scheme.fileName = program.applicationPath + ".kbs";
    scheme.mappings = Distinct(program.candidates);
    scheme.ownMappings = scheme.mappings.size();
    if (scheme.mappings.empty()) continue;
    for (const KeyMapping& m : every) {
      const bool own = std::any_of(scheme.mappings.begin(), scheme.mappings.begin() +
                                       static_cast<std::ptrdiff_t>(scheme.ownMappings),
                                   [&](const KeyMapping& o) {
                                     return PressedSteps(o) == PressedSteps(m) ||
                                            FirstStepOf(o) == PackChord(PressedChord(m.source)) ||
                                            FirstStepOf(m) == PackChord(PressedChord(o.source));
                                   });
      if (!own) {
        scheme.mappings.push_back(m);
        out_.globalsCopied = true;
      }
    }
    out_.schemes.push_back(std::move(scheme));
  }
  for (std::size_t order : handed_) {
    if (std::find(carried_.begin(), carried_.end(), order) != carried_.end()) {
      out_.handedModifiers = true;
    }
  }
  // Reports in the order of the profile.
  std::vector<std::size_t> index(out_.reports.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    return reportOrder_[a] < reportOrder_[b];
  });
  std::vector<ProfileReport> sorted;
  for (std::size_t i : index) sorted.push_back(out_.reports[i]);
  out_.reports = std::move(sorted);
}

}  // namespace km_profile
