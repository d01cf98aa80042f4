// The .kbs scheme file: encoder and bounds-checked reader over bytes. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "KeyChord.h"

inline constexpr std::int32_t kSchemeVersion = 1;
inline constexpr std::size_t kSchemeAppPathOffset = 4;
inline constexpr std::size_t kSchemeAppPathField = 255;  // at most 254 bytes of text
inline constexpr std::size_t kSchemeMaxAppPath = kSchemeAppPathField - 1;
inline constexpr std::size_t kSchemeCountOffset = 259;
inline constexpr std::size_t kSchemeHeaderSize = 263;  // also the first chord record
inline constexpr std::size_t kSchemeRecordSize = 8;
inline constexpr std::size_t kSchemeWriteBuffer = 4096;

// A found mapping's targets, read in place from the image: no allocation.
struct ChordTargets {
  const std::uint8_t* data = nullptr;  // count packed chords, 4 bytes each, little-endian
  std::int32_t count = 0;
  std::uint32_t At(std::int32_t i) const;  // packed chord; 0 <= i < count
};

// Read-only view of a scheme image (the bytes of a whole file). Never reads outside it, whatever
// the bytes hold; what each accessor answers for a damaged image is documented on it.
class SchemeImage {
 public:
  SchemeImage() = default;
  SchemeImage(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  explicit SchemeImage(std::span<const std::uint8_t> bytes)
      : SchemeImage(bytes.data(), bytes.size()) {}

  std::size_t Size() const { return size_; }
  // The header (version, path field, count) is wholly inside the image.
  bool HeaderComplete() const { return size_ >= kSchemeHeaderSize; }

  // The version field; 0 when the image is shorter than 4 bytes.
  std::int32_t Version() const;
  // The application path up to its terminator inside the field; when the field has none or is
  // cut short, the bytes of the field that lie inside the image.
  std::string ApplicationPath() const;
  // N when the record table is sound (see RecordsSound), otherwise 0, so that a loop over the
  // records never runs past the image.
  std::int32_t MappingCount() const;
  // N as stored; 0 when the header is cut short. May be negative or far too large.
  std::int32_t StoredMappingCount() const;
  // Header complete, N >= 0 and all N chord records inside the image.
  bool RecordsSound() const;
  // Fills out from record index. False (out untouched) when the record table is not sound, the
  // index is outside it, or the record's body (count, targets, description with its terminator)
  // does not lie wholly inside the image.
  bool ReadMapping(std::int32_t index, KeyMapping& out) const;
  // Binary search of the records for chord; of several with it, the first. False when the
  // record table is not sound, nothing matches, or the found record's body does not lie wholly
  // inside the image. Allocation-free: targets point into the image and stay valid as long as
  // it does.
  bool FindChord(KeyChord chord, KeyChord& source, ChordTargets& targets) const;
  // Header complete, record table sound and every record's body wholly inside the image: the
  // only images that the editor loads.
  bool IsSound() const;
  // The body of record index (inside a sound record table) lies wholly inside the image.
  bool BodyInside(std::int32_t index) const;

 private:
  struct Body {
    ChordTargets targets;
    const char* description = nullptr;
    std::size_t descriptionLength = 0;
  };
  KeyChord RecordChord(std::int32_t index) const;
  bool ReadBody(std::int32_t index, Body& body) const;

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The first thing that keeps a scheme image from being read whole as the editor reads it:
// header, version, record table, then each record's body. Every reader that takes a scheme file
// (the editor, the index rebuild, the scheme tool) judges it by this one check.
enum class SchemeFault {
  kNone,
  kHeaderCut,     // value: the image's size, shorter than the header
  kNotAScheme,    // value: the version field, which no version number is (text, say)
  kOtherVersion,  // value: the version field, a version other than kSchemeVersion
  kCountOutside,  // value: the stored mapping count, negative or past the end
  kBodyOutside,   // value: the mapping's number (from 1) whose body is not wholly inside
};
struct SchemeCheck {
  SchemeFault fault = SchemeFault::kNone;
  std::int64_t value = 0;
  bool Whole() const { return fault == SchemeFault::kNone; }
};
SchemeCheck CheckSchemeImage(const SchemeImage& image);

// The reason in the scheme tool's words (English): "damaged: its mapping count 5 does not fit
// the file"; empty for a whole image.
std::string SchemeCheckText(const SchemeCheck& check);

// Receives the encoder's output in file order, at most kSchemeWriteBuffer bytes at a time. May
// throw; the encoder passes the exception on.
class ByteSink {
 public:
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

enum class EncodeResult {
  kOk,
  kPathTooLong,  // the application path holds more than kSchemeMaxAppPath bytes
  kTooLarge,     // a body offset would not fit the file's signed 32-bit field
};

// Whether EncodeScheme would accept the scheme, decided without encoding it.
EncodeResult CheckSchemeEncodable(const std::string& applicationPath,
                                  const std::vector<KeyMapping>& mappings);

// Streams the bytes of a scheme file through one kSchemeWriteBuffer-byte buffer into sink: the
// buffer goes out when the next value does not fit and once more at the end. Chord records
// ascend in CompareChords order (equal chords keep their order in mappings); the mappings
// themselves are not moved. Anything but kOk is decided before the first byte goes out.
EncodeResult EncodeScheme(const std::string& applicationPath,
                          const std::vector<KeyMapping>& mappings, ByteSink& sink);

// The same bytes in memory; empty when EncodeScheme would refuse.
std::vector<std::uint8_t> EncodeSchemeBytes(const std::string& applicationPath,
                                            const std::vector<KeyMapping>& mappings);
