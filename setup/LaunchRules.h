// The mapping dialog's fifth kind, a program run or an address opened: the mapping that OK
// makes of its fields and the mapping list's text of it. Platform-free.
#pragma once

#include <string>

#include "EditorRules.h"
#include "KeyChord.h"
#include "MappingText.h"

// What OK of the fifth kind makes: the source chord and the command marked as a launch of verb.
// A command of blanks only is none (kCommandEmpty for run, kAddressEmpty for open), and one of
// more than kMaxCommandLength code units is refused (kCommandTooLong), as check refuses both;
// mapping is then left as it was. The command is kept as typed.
MappingEditVerdict BuildLaunchMapping(KeyChord source, LaunchVerb verb,
                                      const std::u16string& command, KeyMapping& mapping);

// The mapping list's "到" column for a launch, in the text form's words: run "wt.exe -d
// %USERPROFILE%" or open "https://example.org/help", the command cut as a text is (QuotedUnits),
// or whole for the tooltip.
DisplayText LaunchTargetText(const KeyMapping& mapping, bool whole);
