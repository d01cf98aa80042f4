// Drives the index look-ups over raw "Schemes.lst" bytes, the one over a mapped image and the one
// through positioned reads that the library uses. Both must stay inside the file, answer nothing
// from a count that does not fit, agree with each other, and, on a sound sorted index, answer for
// a program by full path, then by file name, then by "*", the first of equal records, with a
// terminated scheme path: for every record's path, its file name alone, that name in another
// folder, and "*".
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
  IndexMatch match = IndexMatch::kNone;
  auto lookUp = [&](std::string_view path) {
    std::memset(scheme, 0x7F, sizeof scheme);
    const bool found = FindInIndexImage(image, bytes.size(), path, scheme, &match);
    if (found && (count <= 0 || std::memchr(scheme, 0, sizeof scheme) == nullptr)) std::abort();
    if (found != (match != IndexMatch::kNone)) std::abort();
    char read[kIndexFieldSize];
    IndexMatch readMatch = IndexMatch::kNone;
    File file{&bytes, 0};
    const bool readFound = FindInIndex(bytes.size(), ReadAt, &file, path, read, &readMatch);
    if (readFound != found || readMatch != match || (found && std::strcmp(read, scheme) != 0)) {
      std::abort();
    }
    return found;
  };
  // The tail of the input, past the records, serves as a path to look for.
  const std::size_t used =
      count > 0 ? kIndexCountSize + static_cast<std::size_t>(count) * kIndexRecordSize : 0;
  const std::size_t tail = size > used ? size - used : 0;
  (void)lookUp(std::string_view(reinterpret_cast<const char*>(data) + used, tail < 300 ? tail : 300));
  if (lookUp("")) std::abort();  // the empty path names no program
  if (count <= 0) return 0;

  // Once the records are in order, whatever their bytes, each look-up answers what a walk over
  // all of them in the order of the forms answers.
  std::vector<IndexRecord> records(static_cast<std::size_t>(count));
  std::memcpy(records.data(), bytes.data() + kIndexCountSize, records.size() * kIndexRecordSize);
  SortIndexRecords(records);
  const std::vector<std::uint8_t> sorted = EncodeIndex(records);
  auto firstFor = [&](std::string_view key) -> const IndexRecord* {
    for (const IndexRecord& r : records) {
      if (CompareIndexText(FieldText(r.applicationPath), key) == 0) return &r;
    }
    return nullptr;
  };
  auto expected = [&](std::string_view program, IndexMatch& form) -> const IndexRecord* {
    const std::string_view name = ProgramFileName(program, nullptr);
    const IndexRecord* r = nullptr;
    if (name.size() != program.size() && (r = firstFor(program))) {
      form = IndexMatch::kFullPath;
    } else if (!name.empty() && name != kEveryProgramPath && (r = firstFor(name))) {
      form = IndexMatch::kProgramName;
    } else if ((r = firstFor(kEveryProgramPath))) {
      form = IndexMatch::kEveryProgram;
    }
    return r;
  };
  auto check = [&](std::string_view program) {
    if (program.empty()) return;
    IndexMatch form = IndexMatch::kNone;
    const IndexRecord* want = expected(program, form);
    const bool found = FindInIndexImage(sorted.data(), sorted.size(), program, scheme, &match);
    if (found != (want != nullptr) || match != form) std::abort();
    if (found && FieldText(want->schemePath).substr(0, kIndexMaxText) != std::string_view(scheme)) {
      std::abort();
    }
  };
  for (const IndexRecord& r : records) {
    const std::string_view path = FieldText(r.applicationPath);
    check(path);
    const std::string_view name = ProgramFileName(path, nullptr);
    check(name);
    check("Q:\\elsewhere\\" + std::string(name.substr(0, 200)));
  }
  check(kEveryProgramPath);
  check("Q:\\no such program.exe");
  return 0;
}
