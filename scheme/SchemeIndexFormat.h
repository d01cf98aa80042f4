// The scheme index "Schemes.lst": records, the index comparison, sorting, the look-up over a
// file image, and the %VAR% expansion of application paths. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kSchemeIndexName[] = "Schemes.lst";
inline constexpr std::size_t kIndexFieldSize = 260;
inline constexpr std::size_t kIndexMaxText = kIndexFieldSize - 1;
inline constexpr std::size_t kIndexCountSize = 4;
inline constexpr std::size_t kIndexRecordSize = 2 * kIndexFieldSize;

// One record: two zero-terminated fields.
struct IndexRecord {
  char applicationPath[kIndexFieldSize];
  char schemePath[kIndexFieldSize];
};
static_assert(sizeof(IndexRecord) == kIndexRecordSize);

// The text of a field: up to its terminator, or the whole field when it has none.
std::string_view FieldText(const char* field);

// A-Z folded to a-z (nothing else), bytes unsigned, a string that ends first sorts first.
int CompareIndexText(std::string_view a, std::string_view b);

// Fills a field with text and a terminator, the rest zeros. False (field untouched) when the
// text does not fit in kIndexMaxText bytes.
bool SetField(char (&field)[kIndexFieldSize], std::string_view text);

// Ascending by application path under the index comparison.
void SortIndexRecords(std::span<IndexRecord> records);

// The bytes of the file: count, then the records.
std::vector<std::uint8_t> EncodeIndex(std::span<const IndexRecord> records);

// The records of an index image that lie wholly inside it: N as stored when 0 <= N and all N
// records fit in size, else -1 (a damaged or cut-short file).
std::int32_t IndexRecordCount(const std::uint8_t* image, std::size_t size);

// Reads size bytes of an index at offset into out; false on any failure, a short read included.
using IndexReadAt = bool (*)(void* context, std::uint64_t offset, void* out, std::size_t size);

// Binary search of an index of fileSize bytes through positioned reads: the count, one
// application path field per step, then the matching record's scheme path, copied into
// schemePath (always terminated). A failed read, a count that is negative or claims more records
// than fileSize holds, or an empty application path answer not found.
bool FindInIndex(std::uint64_t fileSize, IndexReadAt readAt, void* context,
                 std::string_view applicationPath, char (&schemePath)[kIndexFieldSize]);

// Binary search of an index image for an application path. Found: the record's scheme path is
// copied into schemePath, always terminated. Reads nothing outside [image, image + size); a
// count that is negative or claims more records than the image holds answers not found.
bool FindInIndexImage(const std::uint8_t* image, std::size_t size, std::string_view applicationPath,
                      char (&schemePath)[kIndexFieldSize]);

// Reads an environment variable: true with its value, false when it is not defined.
using EnvironmentLookup = std::function<bool(const std::string& name, std::string& value)>;

// Expands the first %NAME% of an application path field that begins with a percent sign.
// True when the field was rewritten.
bool ExpandApplicationPath(char (&field)[kIndexFieldSize], const EnvironmentLookup& lookup);

// Expands every record of an image in place (N as in IndexRecordCount); re-sorts when anything
// changed. True when the image was changed.
bool ExpandIndexImage(std::uint8_t* image, std::size_t size, const EnvironmentLookup& lookup);
