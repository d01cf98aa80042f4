// The editor's decisions on mappings that a person presses alike: which one an edit replaces,
// the question's text, and the main dialog's note on a scheme that holds such mappings.
// Platform-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EditorRules.h"
#include "KeyChord.h"

// The mapping that an edit would replace, asked about before it is made: one that the same
// chord is pressed for (a text's or a held remap's source counts as its plain chord), other
// than the one edited. editedIndex is -1 for Add. A Modify that keeps the chord replaces
// nothing, so the rows of a file that already holds two for a chord stay as they are. -1: none.
int MappingToReplace(const std::vector<KeyMapping>& mappings, const KeyMapping& edited,
                     int editedIndex);

// Makes the edit, once the user agreed to replace: Add puts the mapping in place of the first
// one it replaces (at the end when there is none), Modify keeps it in its row; every other
// mapping of its chord goes. Answers the edited mapping's index afterwards.
int ApplyMappingEdit(std::vector<KeyMapping>& mappings, int editedIndex, const KeyMapping& edited);

// A mapping's targets as a question names them: the list's "To" text, with more than two
// chords cut to the first two and "…"; noTargets when there are none.
DisplayText BriefTargetsText(const KeyMapping& mapping, KeyLayoutChar layout,
                             const DisplayText& heldSuffix, const DisplayText& noTargets);

// The main dialog's note on each chord that several mappings have, in the order of their
// first rows: firstActs ("two mappings for %1: only the first acts") for two of which the first
// acts, otherwise rowActs ("%2 mappings for %1: only the one in row %3 acts"; rows from 1).
std::vector<std::wstring> ClashNotes(const std::vector<KeyMapping>& mappings, KeyLayoutChar layout,
                                     std::wstring_view firstActs, std::wstring_view rowActs);

// A first step of two that the edit would make a mapping of its own as well, or a mapping of
// its own that it would make a first step: that chord, which the edit may not have (vk 0: none).
KeyChord FirstStepClashOf(const std::vector<KeyMapping>& mappings, const KeyMapping& edited,
                          int editedIndex);

// Notes shown in one line, in order, the empty ones left out.
std::wstring JoinNotes(const std::vector<std::wstring>& notes, std::wstring_view separator);
