#include "LaunchRules.h"

MappingEditVerdict BuildLaunchMapping(KeyChord source, LaunchVerb verb,
                                      const std::u16string& command, KeyMapping& mapping) {
  if (source.vk == 0) return MappingEditVerdict::kNoSourceKey;
  if (command.find_first_not_of(u" \t") == std::u16string::npos) {
    return verb == LaunchVerb::kRun ? MappingEditVerdict::kCommandEmpty
                                    : MappingEditVerdict::kAddressEmpty;
  }
  if (command.size() > kMaxCommandLength) return MappingEditVerdict::kCommandTooLong;
  mapping.source = LaunchSource(source);
  mapping.targets = LaunchTargets(verb, command);
  return MappingEditVerdict::kAccepted;
}

DisplayText LaunchTargetText(const KeyMapping& mapping, bool whole) {
  return (MappingVerb(mapping) == LaunchVerb::kRun ? L"run " : L"open ") +
         QuotedUnits(LaunchCommand(mapping), whole);
}
