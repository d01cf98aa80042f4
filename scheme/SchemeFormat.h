// The .kbs scheme file: encoder and bounds-checked reader over bytes. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "KeyChord.h"

inline constexpr std::int32_t kSchemeVersion = 1;
inline constexpr std::size_t kSchemeAppPathField = 255;  // at most 254 bytes of text
inline constexpr std::size_t kSchemeMaxAppPath = kSchemeAppPathField - 1;
inline constexpr std::size_t kSchemeCountOffset = 259;
inline constexpr std::size_t kSchemeHeaderSize = 263;  // also the first chord record
inline constexpr std::size_t kSchemeRecordSize = 8;

// A found mapping's targets, read in place from the image: no allocation.
struct ChordTargets {
  const std::uint8_t* data = nullptr;  // M packed chords, 4 bytes each, little-endian
  std::int32_t count = 0;
  std::uint32_t At(std::int32_t i) const;  // packed chord
};

// Read-only view of a scheme image (the bytes of a whole file). Never reads outside it.
// What each accessor answers for a damaged image is documented on it.
class SchemeImage {
 public:
  SchemeImage() = default;
  SchemeImage(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit SchemeImage(std::span<const std::uint8_t> bytes) : SchemeImage(bytes.data(), bytes.size()) {}

  // The version field; 0 when the image is shorter than 4 bytes.
  std::int32_t Version() const;
  // The application path up to its terminator inside the field, or up to the end of the image.
  std::string ApplicationPath() const;
  // N as stored; 0 when the header is cut short.
  std::int32_t MappingCount() const;
  // Header complete, N >= 0 and all N chord records inside the image.
  bool RecordsSound() const;
  // Fills out from record index. False (out untouched) when the record or its body does not
  // lie wholly inside the image, or the description has no terminator inside it.
  bool ReadMapping(std::int32_t index, KeyMapping& out) const;
  // Binary search of the records. False when not found or when the found record's body does
  // not lie inside the image. Allocation-free: targets point into the image.
  bool FindChord(KeyChord chord, KeyChord& source, ChordTargets& targets) const;
  // Every record and body inside the image, descriptions terminated: Load reads only such files.
  bool IsSound() const;

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The bytes of a scheme file, exactly as Save writes them: records in CompareChords order.
// The caller checks the application path length first (at most kSchemeMaxAppPath bytes).
// Calls sink(bytes, n) with chunks of at most kSchemeWriteBuffer bytes, in file order.
inline constexpr std::size_t kSchemeWriteBuffer = 4096;
template <class Sink>
void EncodeScheme(const std::string& applicationPath, const std::vector<KeyMapping>& mappings, Sink&& sink);
