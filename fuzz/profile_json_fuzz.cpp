// The Keyboard Manager profile reader over any bytes: no crash and no exception out of it;
// either a message naming why the bytes are no profile, or schemes that a scheme file holds,
// one scheme per file name, and a report line for every remap left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "CodePageIconv.h"
#include "KeyboardManagerProfile.h"
#include "SchemeFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IconvCodePage* codePage = [] {
    auto* cp = new IconvCodePage;
    if (!cp->Open(936)) std::abort();
    return cp;
  }();
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  for (bool singleKeys : {false, true}) {
    ProfileOptions options;
    options.singleKeys = singleKeys;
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
    std::size_t own = 0;
    for (const ProfileScheme& s : conversion.schemes) {
      if (s.mappings.empty() || s.ownMappings == 0 || s.ownMappings > s.mappings.size()) std::abort();
      if (!files.insert(s.fileName).second) std::abort();
      if (CheckSchemeEncodable(s.applicationPath, s.mappings) != EncodeResult::kOk) std::abort();
      std::set<std::uint32_t> sources;
      for (const KeyMapping& m : s.mappings) {
        if (!sources.insert(m.source).second) std::abort();
      }
      own += s.ownMappings;
    }
    // Every remap is carried over or reported; merged duplicates may carry several as one.
    if (own + conversion.reports.size() > conversion.remaps) std::abort();
  }
  return 0;
}
