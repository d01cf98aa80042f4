// Drives the index look-ups over raw "Schemes.lst" bytes, the one over a mapped image and the one
// through positioned reads that the library uses. Both must stay inside the file, answer nothing
// from a count that does not fit, agree with each other, and, on a sound sorted index, find
// every record's application path and hand back a terminated scheme path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeIndexFormat.h"

namespace {

struct File {
  const std::vector<std::uint8_t>* bytes;
  std::size_t reads;
};

bool ReadAt(void* context, std::uint64_t offset, void* out, std::size_t size) {
  File& f = *static_cast<File*>(context);
  // The search knows the file's size: it never needs to ask for bytes beyond it.
  if (offset > f.bytes->size() || size > f.bytes->size() - offset) std::abort();
  if (++f.reads > 64) std::abort();  // one field per step of a binary search, and the answer
  std::memcpy(out, f.bytes->data() + offset, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's size, so that a read past its end is seen.
  std::vector<std::uint8_t> bytes(data, data + size);
  const std::uint8_t* image = bytes.empty() ? nullptr : bytes.data();
  const std::int32_t count = IndexRecordCount(image, bytes.size());
  if (count > 0 && kIndexCountSize + static_cast<std::size_t>(count) * kIndexRecordSize > size) {
    std::abort();
  }

  char scheme[kIndexFieldSize];
  auto lookUp = [&](std::string_view path) {
    std::memset(scheme, 0x7F, sizeof scheme);
    const bool found = FindInIndexImage(image, bytes.size(), path, scheme);
    if (found && (count <= 0 || std::memchr(scheme, 0, sizeof scheme) == nullptr)) std::abort();
    char read[kIndexFieldSize];
    File file{&bytes, 0};
    const bool readFound = FindInIndex(bytes.size(), ReadAt, &file, path, read);
    if (readFound != found || (found && std::strcmp(read, scheme) != 0)) std::abort();
    return found;
  };
  // The tail of the input, past the records, serves as a path to look for.
  const std::size_t used =
      count > 0 ? kIndexCountSize + static_cast<std::size_t>(count) * kIndexRecordSize : 0;
  const std::size_t tail = size > used ? size - used : 0;
  (void)lookUp(std::string_view(reinterpret_cast<const char*>(data) + used, tail < 300 ? tail : 300));
  if (lookUp("")) std::abort();  // the empty path names no program
  if (count <= 0) return 0;

  // Every record's path is found once the records are in order, whatever their bytes.
  std::vector<IndexRecord> records(static_cast<std::size_t>(count));
  std::memcpy(records.data(), bytes.data() + kIndexCountSize, records.size() * kIndexRecordSize);
  SortIndexRecords(records);
  const std::vector<std::uint8_t> sorted = EncodeIndex(records);
  for (const IndexRecord& r : records) {
    const std::string_view path = FieldText(r.applicationPath);
    if (path.empty()) continue;
    if (!FindInIndexImage(sorted.data(), sorted.size(), path, scheme)) std::abort();
    // The answer belongs to a record whose path compares equal (capitals fold down).
    bool owned = false;
    for (const IndexRecord& o : records) {
      if (CompareIndexText(FieldText(o.applicationPath), path) == 0 &&
          FieldText(o.schemePath).substr(0, kIndexMaxText) == std::string_view(scheme)) {
        owned = true;
      }
    }
    if (!owned) std::abort();
  }
  return 0;
}
