// What keeps a scheme, or some of its mappings, from acting: judged alike by the scheme tool's
// check and by the editor before a save. Platform-free.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "SchemeIndexFormat.h"

enum class PathProblem {
  kNone,
  kEmpty,              // no program gets the scheme
  kTooLong,            // more than a scheme file holds (254 bytes)
  kUndefinedVariable,  // %NAME% is not defined: no program gets the scheme
  kExpandedTooLong,    // longer than an index record once %NAME% is expanded
  kWildcard,           // * or ? other than "*" alone: no program's path holds them
  kNotProgramPath,     // neither a full path, a file name alone nor "*": no program gets it
};

struct PathVerdict {
  PathProblem problem = PathProblem::kNone;
  std::string variable;  // NAME of %NAME%, for kUndefinedVariable and kExpandedTooLong
};

// An application path as the index will hold it, expanded with environment.
PathVerdict JudgeApplicationPath(const std::string& applicationPath,
                                 const EnvironmentLookup& environment,
                                 LeadBytePredicate isLeadByte = nullptr);

// Whether a scheme with this problem is a scheme of no program at all (kTooLong is not: such a
// path cannot be saved in the first place).
bool NoProgramGets(PathProblem problem);

// Mappings that a person presses alike: the same chord, or a text's or a held remap's source
// and the plain chord of the same keys, or the same two steps. At most one of them acts.
struct ChordClash {
  KeyChord pressed;                   // the chord pressed, without the kinds' marks
  std::vector<std::size_t> mappings;  // their indices, ascending
  std::size_t acting = 0;             // the one that acts once the scheme is saved
};

// Every clash among mappings (in the editor's order, which a save keeps for equal sources),
// ordered by their first mapping. The one that acts is the one the keyboard hook takes: a held
// remap before any chord of its key, a chord with targets before a program or an address,
// those before a text, and of equal sources the first; when none of those acts, the first of
// the clash (it passes the keys through).
std::vector<ChordClash> FindChordClashes(const std::vector<KeyMapping>& mappings);

// A first step of two that is also a mapping of its own (a chord, a text, a held key, a key
// tapped or held): a scheme may have one or the other. The mapping of its own acts.
struct StepClash {
  std::size_t twoSteps = 0;  // the mapping of two steps
  std::size_t own = 0;       // the first mapping of the first step alone
  KeyChord first;            // the chord, without marks
};
// Every such pair, in the order of the mappings of two steps.
std::vector<StepClash> FindFirstStepClashes(const std::vector<KeyMapping>& mappings);
