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
    return CompareIndexText(FieldText(a.applicationPath), FieldText(b.applicationPath)) < 0;
  });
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

bool FindInIndex(std::uint64_t fileSize, IndexReadAt readAt, void* context,
                 std::string_view applicationPath, char (&schemePath)[kIndexFieldSize]) {
  // The empty path is what the records of unreadable scheme files hold: it names no program.
  if (applicationPath.empty() || fileSize < kIndexCountSize) return false;
  std::uint8_t countBytes[kIndexCountSize];
  if (!readAt(context, 0, countBytes, sizeof countBytes)) return false;
  // A count that does not fit the file means the file is damaged: no answer from it is
  // trustworthy, so the search answers not found rather than searching a prefix.
  const std::int32_t n = ReadInt32(countBytes);
  if (n <= 0 || static_cast<std::uint64_t>(n) > (fileSize - kIndexCountSize) / kIndexRecordSize) {
    return false;
  }
  char field[kIndexFieldSize];
  std::uint64_t low = 0;
  std::uint64_t high = static_cast<std::uint64_t>(n);
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    const std::uint64_t record = kIndexCountSize + mid * kIndexRecordSize;
    if (!readAt(context, record, field, sizeof field)) return false;
    const int c = CompareIndexText(applicationPath, FieldText(field));
    if (c == 0) {
      if (!readAt(context, record + kIndexFieldSize, field, sizeof field)) return false;
      const std::string_view found = FieldText(field);
      // A scheme path field without a terminator is cut to the field, still terminated.
      const std::size_t len = std::min(found.size(), kIndexMaxText);
      std::memcpy(schemePath, found.data(), len);
      schemePath[len] = '\0';
      return true;
    }
    if (c < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return false;
}

bool FindInIndexImage(const std::uint8_t* image, std::size_t size, std::string_view applicationPath,
                      char (&schemePath)[kIndexFieldSize]) {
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
  return FindInIndex(size, readAt, &bytes, applicationPath, schemePath);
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
