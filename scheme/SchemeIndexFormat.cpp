#include "SchemeIndexFormat.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned char FoldIndexByte(unsigned char c) {
  // Only the capitals A to Z: double-byte characters are not recognised, so a trail byte in
  // that range is folded like any other byte, exactly as every copy of the index does it.
  return (c >= 0x41 && c <= 0x5A) ? static_cast<unsigned char>(c + 0x20) : c;
}

std::int32_t ReadInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

std::string_view FieldText(const char* field) {
  const void* end = std::memchr(field, 0, kIndexFieldSize);
  return {field,
          end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : kIndexFieldSize};
}

int CompareIndexText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldIndexByte(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldIndexByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SetField(char (&field)[kIndexFieldSize], std::string_view text) {
  if (text.size() > kIndexMaxText) return false;
  std::memset(field, 0, kIndexFieldSize);
  std::memcpy(field, text.data(), text.size());
  return true;
}

void SortIndexRecords(std::span<IndexRecord> records) {
  std::sort(records.begin(), records.end(), [](const IndexRecord& a, const IndexRecord& b) {
    if (const int c = CompareIndexText(FieldText(a.applicationPath), FieldText(b.applicationPath)))
      return c < 0;
    const std::string_view sa = FieldText(a.schemePath), sb = FieldText(b.schemePath);
    if (const int c = CompareIndexText(sa, sb)) return c < 0;
    return sa < sb;
  });
}

std::vector<SharedProgram> SchemesSharingAProgram(std::vector<IndexRecord> records) {
  std::erase_if(records, [](const IndexRecord& r) { return r.applicationPath[0] == '\0'; });
  SortIndexRecords(records);
  std::vector<SharedProgram> groups;
  for (std::size_t i = 0; i < records.size();) {
    const std::string_view app = FieldText(records[i].applicationPath);
    std::size_t end = i + 1;
    while (end < records.size() &&
           CompareIndexText(FieldText(records[end].applicationPath), app) == 0) {
      ++end;
    }
    if (end - i > 1) {
      SharedProgram group{std::string(app), {}};
      for (std::size_t j = i; j < end; ++j) {
        group.schemePaths.emplace_back(FieldText(records[j].schemePath));
      }
      groups.push_back(std::move(group));
    }
    i = end;
  }
  return groups;
}

const char* IndexMatchText(IndexMatch match) {
  switch (match) {
    case IndexMatch::kFullPath:
      return "by full path";
    case IndexMatch::kProgramName:
      return "by program name";
    case IndexMatch::kEveryProgram:
      return "for every other program";
    case IndexMatch::kNone:
      break;
  }
  return "";
}

std::string_view ProgramFileName(std::string_view path, LeadBytePredicate isLeadByte) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (isLeadByte && isLeadByte(byte) && i + 1 < path.size()) {
      ++i;  // the trail byte may have any value, a backslash's too
    } else if (byte == '\\' || byte == '/' || byte == ':') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

bool IsBesideSchemeFolder(std::string_view programPath, std::string_view schemeFolder,
                          LeadBytePredicate isLeadByte) {
  if (schemeFolder.empty() || schemeFolder.back() != '\\') return false;
  schemeFolder.remove_suffix(1);
  const std::string_view folderName = ProgramFileName(schemeFolder, isLeadByte);
  if (folderName.empty() || folderName.size() == schemeFolder.size()) return false;
  const std::string_view name = ProgramFileName(programPath, isLeadByte);
  if (name.empty() || name.size() == programPath.size()) return false;
  return CompareIndexText(programPath.substr(0, programPath.size() - name.size()),
                          schemeFolder.substr(0, schemeFolder.size() - folderName.size())) == 0;
}

IndexMatch ApplicationPathForm(std::string_view applicationPath, LeadBytePredicate isLeadByte) {
  if (applicationPath.empty()) return IndexMatch::kNone;
  if (applicationPath == kEveryProgramPath) return IndexMatch::kEveryProgram;
  return ProgramFileName(applicationPath, isLeadByte).size() == applicationPath.size()
             ? IndexMatch::kProgramName
             : IndexMatch::kFullPath;
}

std::vector<std::uint8_t> EncodeIndex(std::span<const IndexRecord> records) {
  std::vector<std::uint8_t> bytes(kIndexCountSize + records.size() * kIndexRecordSize);
  const auto n = static_cast<std::uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
  if (!records.empty()) {
    std::memcpy(bytes.data() + kIndexCountSize, records.data(), records.size() * kIndexRecordSize);
  }
  return bytes;
}

std::int32_t IndexRecordCount(const std::uint8_t* image, std::size_t size) {
  if (image == nullptr || size < kIndexCountSize) return -1;
  const std::int32_t n = ReadInt32(image);
  if (n < 0) return -1;
  if (static_cast<std::size_t>(n) > (size - kIndexCountSize) / kIndexRecordSize) return -1;
  return n;
}

namespace {

// The searches of one look-up over one index. The records that the steps of a search compare
// are kept: every binary search over the same records starts at the same middle record, and
// the look-up of a file name or of "*" after a miss by full path goes down the same way as long
// as the keys fall on the same side. Once few records remain, they come in one read (the
// scheme path of a match with them), which spares the last steps of each search a read apiece.
class IndexSearch {
 public:
  enum class Result { kFound, kMissing, kFailed };

  IndexSearch(IndexReadAt readAt, void* context, std::uint64_t count)
      : readAt_(readAt), context_(context), count_(count) {}

  // The first record whose application path equals key. fromFront: the key sorts before
  // nearly every record ("*": only the empty paths of unreadable scheme files and a few
  // punctuation marks come before it), so the first few records are read before any search.
  Result Find(std::string_view key, bool fromFront, char (&schemePath)[kIndexFieldSize]) {
    std::uint64_t low = 0, high = count_;
    if (fromFront) {
      const std::uint64_t n = std::min<std::uint64_t>(kRun, count_);
      const Result r = Scan(key, 0, n, schemePath);
      if (r != Result::kMissing || n == count_) return r;
      if (!lastBelow_) return Result::kMissing;
      low = n;
    }
    while (high - low >= kRun) {
      const std::uint64_t mid = low + (high - low) / 2;
      const char* field = Field(mid);
      if (field == nullptr) return Result::kFailed;
      if (CompareIndexText(key, FieldText(field)) <= 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    // The first record not below key lies in [low, high]: high itself was compared (not
    // below) unless it is the end, so the run takes it too.
    return Scan(key, low, std::min(high + 1, count_), schemePath);
  }

 private:
  // Records of one read at the end of a search: 16 records, 8,320 bytes of stack. A read costs
  // its call far more than its bytes, so the last four steps of a search come in one call.
  static constexpr std::uint64_t kRun = 16;
  // Records kept from the steps of the searches: the first steps are the shared ones.
  static constexpr int kKept = 12;

  static std::uint64_t Offset(std::uint64_t record) {
    return kIndexCountSize + record * kIndexRecordSize;
  }

  // The application path field of a record, from the kept ones or read; null on a failed read.
  const char* Field(std::uint64_t record) {
    for (int i = 0; i < kept_; ++i) {
      if (keptRecord_[i] == record) return keptFields_[i];
    }
    char* into = kept_ < kKept ? keptFields_[kept_] : spare_;
    if (!readAt_(context_, Offset(record), into, kIndexFieldSize)) return nullptr;
    if (kept_ < kKept) keptRecord_[kept_++] = record;
    return into;
  }

  // Records [from, to) in one read: the first whose application path is not below key
  // decides. lastBelow_: every record of the run was below key.
  Result Scan(std::string_view key, std::uint64_t from, std::uint64_t to,
              char (&schemePath)[kIndexFieldSize]) {
    lastBelow_ = false;
    if (from >= to) return Result::kMissing;
    const std::uint64_t n = to - from;
    if (!readAt_(context_, Offset(from), run_, static_cast<std::size_t>(n) * kIndexRecordSize)) {
      return Result::kFailed;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
      const IndexRecord& record = run_[i];
      const int c = CompareIndexText(key, FieldText(record.applicationPath));
      if (c > 0) continue;
      if (c < 0) return Result::kMissing;
      const std::string_view found = FieldText(record.schemePath);
      // A scheme path field without a terminator is cut to the field, still terminated.
      const std::size_t len = std::min(found.size(), kIndexMaxText);
      std::memcpy(schemePath, found.data(), len);
      schemePath[len] = '\0';
      return Result::kFound;
    }
    lastBelow_ = true;
    return Result::kMissing;
  }

  IndexReadAt readAt_;
  void* context_;
  std::uint64_t count_;
  bool lastBelow_ = false;
  int kept_ = 0;
  std::uint64_t keptRecord_[kKept];
  char keptFields_[kKept][kIndexFieldSize];
  char spare_[kIndexFieldSize];
  IndexRecord run_[kRun];
};

}  // namespace

bool FindInIndex(std::uint64_t fileSize, IndexReadAt readAt, void* context,
                 std::string_view programPath, char (&schemePath)[kIndexFieldSize],
                 IndexMatch* match, LeadBytePredicate isLeadByte) {
  if (match) *match = IndexMatch::kNone;
  // The empty path is what the records of unreadable scheme files hold: it names no program.
  if (programPath.empty() || fileSize < kIndexCountSize) return false;
  std::uint8_t countBytes[kIndexCountSize];
  if (!readAt(context, 0, countBytes, sizeof countBytes)) return false;
  // A count that does not fit the file means the file is damaged: no answer from it is
  // trustworthy, so the search answers not found rather than searching a prefix.
  const std::int32_t n = ReadInt32(countBytes);
  if (n <= 0 || static_cast<std::uint64_t>(n) > (fileSize - kIndexCountSize) / kIndexRecordSize) {
    return false;
  }
  IndexSearch search(readAt, context, static_cast<std::uint64_t>(n));
  const std::string_view name = ProgramFileName(programPath, isLeadByte);
  struct Step {
    bool wanted;
    std::string_view key;
    IndexMatch match;
  };
  // A path that is a file name already is looked up once, as a name; no program is named "*".
  const Step steps[] = {
      {name.size() != programPath.size(), programPath, IndexMatch::kFullPath},
      {!name.empty() && name != kEveryProgramPath, name, IndexMatch::kProgramName},
      {true, kEveryProgramPath, IndexMatch::kEveryProgram},
  };
  for (const Step& step : steps) {
    if (!step.wanted) continue;
    // Any failed read ends the look-up: a later search could answer a weaker form while the
    // record of a stronger one went unread.
    switch (search.Find(step.key, step.match == IndexMatch::kEveryProgram, schemePath)) {
      case IndexSearch::Result::kFailed:
        return false;
      case IndexSearch::Result::kFound:
        if (match) *match = step.match;
        return true;
      case IndexSearch::Result::kMissing:
        break;
    }
  }
  return false;
}

bool FindInIndexImage(const std::uint8_t* image, std::size_t size, std::string_view programPath,
                      char (&schemePath)[kIndexFieldSize], IndexMatch* match,
                      LeadBytePredicate isLeadByte) {
  if (match) *match = IndexMatch::kNone;
  if (image == nullptr) return false;
  struct Image {
    const std::uint8_t* data;
    std::size_t size;
  } bytes{image, size};
  const IndexReadAt readAt = [](void* context, std::uint64_t offset, void* out, std::size_t n) {
    const auto* b = static_cast<const Image*>(context);
    if (offset > b->size || n > b->size - offset) return false;
    std::memcpy(out, b->data + offset, n);
    return true;
  };
  return FindInIndex(size, readAt, &bytes, programPath, schemePath, match, isLeadByte);
}

bool ExpandApplicationPath(char (&field)[kIndexFieldSize], const EnvironmentLookup& lookup) {
  const std::string_view text = FieldText(field);
  if (text.empty() || text[0] != '%') return false;
  const std::size_t close = text.find('%', 1);
  if (close == std::string_view::npos) return false;
  // An empty name, an undefined variable or a result too long for the field leave the field
  // as it was: the unexpanded text matches no executable, where a guessed or cut path could
  // match the wrong one.
  if (close == 1) return false;
  std::string value;
  if (!lookup(std::string(text.substr(1, close - 1)), value)) return false;
  const std::string_view rest = text.substr(close + 1);
  if (value.size() > kIndexMaxText || rest.size() > kIndexMaxText - value.size()) return false;
  std::string expanded = value;
  expanded.append(rest);
  return SetField(field, expanded);
}

bool ExpandIndexImage(std::uint8_t* image, std::size_t size, const EnvironmentLookup& lookup) {
  const std::int32_t n = IndexRecordCount(image, size);
  if (n <= 0) return false;
  std::uint8_t* records = image + kIndexCountSize;
  bool changed = false;
  for (std::int32_t i = 0; i < n; ++i) {
    std::uint8_t* appField = records + static_cast<std::size_t>(i) * kIndexRecordSize;
    if (appField[0] != '%') continue;
    char field[kIndexFieldSize];
    std::memcpy(field, appField, kIndexFieldSize);
    if (ExpandApplicationPath(field, lookup)) {
      std::memcpy(appField, field, kIndexFieldSize);
      changed = true;
    }
  }
  if (!changed) return false;
  std::vector<IndexRecord> sorted(static_cast<std::size_t>(n));
  std::memcpy(sorted.data(), records, sorted.size() * kIndexRecordSize);
  SortIndexRecords(sorted);
  std::memcpy(records, sorted.data(), sorted.size() * kIndexRecordSize);
  return true;
}
