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

#include "PathText.h"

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

// Ascending by application path under the index comparison; records with equal application
// paths by their scheme paths (the index comparison, then the bytes), so that the order, and
// with it the scheme a look-up answers, does not depend on the order the folder listed them in.
void SortIndexRecords(std::span<IndexRecord> records);

// Schemes that name one program by the same application path (the index comparison: the same
// full path or name in any letter case, or both "*"). The index keeps them all and a look-up
// answers the first in its order, every time: that one is in force, the others never act.
struct SharedProgram {
  std::string applicationPath;           // as the scheme in force names it
  std::vector<std::string> schemePaths;  // two or more, in the index's order: [0] is in force
};
// Every such group among the records (expanded as the index holds them; empty application
// paths are no program's), in the index's order.
std::vector<SharedProgram> SchemesSharingAProgram(std::vector<IndexRecord> records);

// The application path that stands for every program without a scheme of its own.
inline constexpr char kEveryProgramPath[] = "*";

// How a program's scheme was found: by the program's full path, by its file name alone, or by
// the record for every other program.
enum class IndexMatch { kNone, kFullPath, kProgramName, kEveryProgram };

// The text that tells a user how a scheme was found: "by full path", "by program name",
// "for every other program" (empty for kNone).
const char* IndexMatchText(IndexMatch match);

// The file name of a program path: what follows its last '\\', '/' or ':' (the whole path when
// it has none). A trail byte of a double-byte character is never taken for a separator.
std::string_view ProgramFileName(std::string_view path, LeadBytePredicate isLeadByte);

// Whether a program lies in the folder that holds the scheme folder (schemeFolder ends in a
// backslash): the system's own programs, which take no scheme for every other program.
bool IsBesideSchemeFolder(std::string_view programPath, std::string_view schemeFolder,
                          LeadBytePredicate isLeadByte);

// The form of an application path as a scheme names it.
IndexMatch ApplicationPathForm(std::string_view applicationPath, LeadBytePredicate isLeadByte);

// The bytes of the file: count, then the records.
std::vector<std::uint8_t> EncodeIndex(std::span<const IndexRecord> records);

// The records of an index image that lie wholly inside it: N as stored when 0 <= N and all N
// records fit in size, else -1 (a damaged or cut-short file).
std::int32_t IndexRecordCount(const std::uint8_t* image, std::size_t size);

// Reads size bytes of an index at offset into out; false on any failure, a short read included.
using IndexReadAt = bool (*)(void* context, std::uint64_t offset, void* out, std::size_t size);

// The scheme of a program in an index of fileSize bytes, through positioned reads: the record of
// its full path, else of its file name alone, else the record "*"; the first found wins, and
// among records with the same application path the first in the index's order. At most three
// binary searches, one field read per step until a few records remain, which come in one read.
// The scheme path is copied into schemePath (always terminated), and how it was found into
// *match when given. A failed or short read, a count that is negative or claims more records
// than fileSize holds, or an empty program path answer not found. A program path without a
// separator is a file name already, and "*" is looked up as the record for every program.
bool FindInIndex(std::uint64_t fileSize, IndexReadAt readAt, void* context,
                 std::string_view programPath, char (&schemePath)[kIndexFieldSize],
                 IndexMatch* match = nullptr, LeadBytePredicate isLeadByte = nullptr);

// The same look-up over an index image. Reads nothing outside [image, image + size).
bool FindInIndexImage(const std::uint8_t* image, std::size_t size, std::string_view programPath,
                      char (&schemePath)[kIndexFieldSize], IndexMatch* match = nullptr,
                      LeadBytePredicate isLeadByte = nullptr);

// Reads an environment variable: true with its value, false when it is not defined.
using EnvironmentLookup = std::function<bool(const std::string& name, std::string& value)>;

// Expands the first %NAME% of an application path field that begins with a percent sign.
// True when the field was rewritten.
bool ExpandApplicationPath(char (&field)[kIndexFieldSize], const EnvironmentLookup& lookup);

// Expands every record of an image in place (N as in IndexRecordCount); re-sorts when anything
// changed. True when the image was changed.
bool ExpandIndexImage(std::uint8_t* image, std::size_t size, const EnvironmentLookup& lookup);
