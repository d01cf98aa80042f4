// The scheme text parser over any bytes: it never crashes, and whatever it accepts, exported
// and parsed again, is the same scheme with the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "CodePageIconv.h"
#include "SchemeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Opened as in profile_json_fuzz.cpp: each fuzz target is one file of its own.
  static IconvCodePage* codePage = [] {
    auto* cp = new IconvCodePage;
    if (!cp->Open(936)) std::abort();
    return cp;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedScheme scheme;
  std::vector<TextError> errors;
  ParseSchemeText(text, *codePage, scheme, errors);
  for (const TextError& e : errors) {
    if (e.line < 1 || e.column < 1) std::abort();
  }
  if (!errors.empty()) return 0;

  const std::string exported = ExportSchemeText(scheme.applicationPath, scheme.mappings, *codePage);
  ParsedScheme again;
  ParseSchemeText(exported, *codePage, again, errors);
  if (!errors.empty()) std::abort();
  if (again.applicationPath != scheme.applicationPath || again.mappings != scheme.mappings) {
    std::abort();
  }
  if (ExportSchemeText(again.applicationPath, again.mappings, *codePage) != exported) std::abort();
  return 0;
}
