// Drives the %VAR% expansion of application paths over raw index bytes and raw variable values.
// The expansion must stay inside each field, keep every field terminated, touch only paths that
// begin with a percent sign and have a second one, never touch the scheme paths, and leave the
// records sorted when it changed anything.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeIndexFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the variables' value length, the next bytes give their text; the rest
  // is the index image.
  if (size < 1) return 0;
  const std::size_t valueLength = data[0] * 2u;
  const std::size_t valueTaken = valueLength < size - 1 ? valueLength : size - 1;
  // An environment value never holds a zero byte.
  std::string value(reinterpret_cast<const char*>(data) + 1, valueTaken);
  value = value.substr(0, value.find('\0'));
  std::vector<std::uint8_t> image(data + 1 + valueTaken, data + size);
  const std::vector<std::uint8_t> before = image;

  // Names beginning with 'U' are undefined; every other name has the same value.
  const EnvironmentLookup lookup = [&](const std::string& name, std::string& out) {
    if (name.empty()) std::abort();  // an empty name is never looked up
    if (name[0] == 'U') return false;
    out = value;
    return true;
  };
  std::uint8_t* base = image.empty() ? nullptr : image.data();
  const std::int32_t count = IndexRecordCount(base, image.size());
  const bool changed = base != nullptr && ExpandIndexImage(base, image.size(), lookup);
  if (!changed) {
    if (image != before) std::abort();
  }
  if (count <= 0) {
    if (changed) std::abort();
    return 0;
  }
  // Bytes behind the records are never touched.
  const std::size_t used = kIndexCountSize + static_cast<std::size_t>(count) * kIndexRecordSize;
  if (std::memcmp(image.data(), before.data(), kIndexCountSize) != 0 ||
      std::memcmp(image.data() + used, before.data() + used, image.size() - used) != 0) {
    std::abort();
  }
  std::vector<IndexRecord> records(static_cast<std::size_t>(count));
  std::memcpy(records.data(), image.data() + kIndexCountSize, records.size() * kIndexRecordSize);
  for (std::size_t i = 0; changed && i + 1 < records.size(); ++i) {
    if (CompareIndexText(FieldText(records[i].applicationPath),
                         FieldText(records[i + 1].applicationPath)) > 0) {
      std::abort();
    }
  }

  // Field by field: each expanded path is the value plus the text after the closing sign, and
  // fits with its terminator; each left path is as it was.
  for (std::int32_t i = 0; i < count; ++i) {
    IndexRecord field;
    std::memcpy(&field, before.data() + kIndexCountSize + i * kIndexRecordSize, sizeof field);
    const std::string original(FieldText(field.applicationPath));
    const bool rewritten = ExpandApplicationPath(field.applicationPath, lookup);
    if (std::memchr(field.applicationPath, 0, kIndexFieldSize) == nullptr && rewritten) std::abort();
    if (!rewritten) {
      if (FieldText(field.applicationPath) != original) std::abort();
      continue;
    }
    const std::size_t close = original.find('%', 1);
    if (original[0] != '%' || close == std::string::npos || close == 1 || original[1] == 'U') {
      std::abort();
    }
    if (FieldText(field.applicationPath) != value + original.substr(close + 1)) std::abort();
  }
  return 0;
}
