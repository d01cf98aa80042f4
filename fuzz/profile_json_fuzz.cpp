// The Keyboard Manager profile reader over any bytes: no crash and no exception out of it;
// either a message naming why the bytes are no profile, or schemes that a scheme file holds,
// one scheme per file name, one mapping per chord pressed (or two steps), and each mapping one
// that acts: a chord replay, a held remap, a text, a run or an open of a command that the
// service takes, or a chord of two steps, whose first step is no mapping of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "CodePageIconv.h"
#include "KeyboardManagerProfile.h"
#include "MappingText.h"
#include "SchemeFormat.h"
#include "SchemeProblems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IconvCodePage* codePage = [] {
    auto* cp = new IconvCodePage;
    if (!cp->Open(936)) std::abort();
    return cp;
  }();
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  for (bool textAsKeys : {false, true}) {
    ProfileOptions options;
    options.textAsKeys = textAsKeys;
    options.layout = UsLayoutChord;
    options.codePage = codePage;
    ProfileConversion conversion;
    const bool read = ConvertKeyboardManagerProfile(json, options, conversion);
    if (read == !conversion.error.empty()) std::abort();
    if (!read) {
      if (!conversion.schemes.empty() || !conversion.reports.empty()) std::abort();
      continue;
    }
    std::set<std::string> files;
    for (const ProfileScheme& s : conversion.schemes) {
      if (s.mappings.empty() || s.ownMappings == 0 || s.ownMappings > s.mappings.size()) std::abort();
      if (!files.insert(s.fileName).second) std::abort();
      if (CheckSchemeEncodable(s.applicationPath, s.mappings) != EncodeResult::kOk) std::abort();
      if (!FindFirstStepClashes(s.mappings).empty()) std::abort();
      std::set<std::uint64_t> sources;
      for (const KeyMapping& m : s.mappings) {
        if (!sources.insert(PressedSteps(m)).second) std::abort();
        const KeyChord source = UnpackChord(m.source);
        if (IsTwoStepMapping(m)) {
          if (!TwoStepActs(m) || m.targets.size() != 2) std::abort();
        } else if (IsHeldMapping(m)) {
          if (source.vk == 0x90 || source.vk == 0x91) std::abort();
        } else if (IsTextMapping(m)) {
          if (textAsKeys || m.targets.size() > kMaxTextLength) std::abort();
        } else if (IsLaunchMapping(m)) {
          const std::u16string command = LaunchCommand(m);
          if (command.size() > kMaxCommandLength ||
              command.find_first_not_of(u" \t") == std::u16string::npos) {
            std::abort();
          }
        } else if ((source.modifiers & ~(kModShift | kModCtrl | kModAlt)) != 0 ||
                   m.targets.empty()) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
