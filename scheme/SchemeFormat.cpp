#include "SchemeFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t ReadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(ReadU32(p));
}

// The application path as the field stores it: up to the first zero byte.
std::size_t FieldTextLength(const std::string& s) {
  return std::strlen(s.c_str());
}

}  // namespace

std::uint32_t ChordTargets::At(std::int32_t i) const {
  return ReadU32(data + 4 * i);
}

std::int32_t SchemeImage::Version() const {
  return size_ >= 4 ? ReadI32(data_) : 0;
}

std::string SchemeImage::ApplicationPath() const {
  if (size_ <= kSchemeAppPathOffset) return {};
  const char* field = reinterpret_cast<const char*>(data_ + kSchemeAppPathOffset);
  const std::size_t available = std::min(kSchemeAppPathField, size_ - kSchemeAppPathOffset);
  const void* zero = std::memchr(field, 0, available);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : available);
}

std::int32_t SchemeImage::StoredMappingCount() const {
  return HeaderComplete() ? ReadI32(data_ + kSchemeCountOffset) : 0;
}

bool SchemeImage::RecordsSound() const {
  if (!HeaderComplete()) return false;
  const std::int32_t n = StoredMappingCount();
  if (n < 0) return false;
  return static_cast<std::uint64_t>(n) <= (size_ - kSchemeHeaderSize) / kSchemeRecordSize;
}

std::int32_t SchemeImage::MappingCount() const {
  return RecordsSound() ? StoredMappingCount() : 0;
}

KeyChord SchemeImage::RecordChord(std::int32_t index) const {
  const std::uint8_t* record = data_ + kSchemeHeaderSize + kSchemeRecordSize * index;
  return {ReadU16(record), ReadU16(record + 2)};
}

// Checks the body of a record that lies inside a sound record table: its offset, count, targets
// and the description's terminator must all be inside the image. Sizes are taken in 64 bits so
// that no stored value can wrap the arithmetic.
bool SchemeImage::ReadBody(std::int32_t index, Body& body) const {
  const std::uint8_t* record = data_ + kSchemeHeaderSize + kSchemeRecordSize * index;
  const std::int32_t offset = ReadI32(record + 4);
  if (offset < 0) return false;
  const std::uint64_t start = static_cast<std::uint32_t>(offset);
  if (start + 4 > size_) return false;
  const std::int32_t m = ReadI32(data_ + start);
  if (m < 0) return false;
  const std::uint64_t text = start + 4 + 4 * static_cast<std::uint64_t>(m);
  if (text >= size_) return false;  // the terminator needs at least one byte
  const char* description = reinterpret_cast<const char*>(data_ + text);
  const void* zero = std::memchr(description, 0, size_ - static_cast<std::size_t>(text));
  if (!zero) return false;
  body.targets = {data_ + start + 4, m};
  body.description = description;
  body.descriptionLength = static_cast<std::size_t>(static_cast<const char*>(zero) - description);
  return true;
}

bool SchemeImage::ReadMapping(std::int32_t index, KeyMapping& out) const {
  if (!RecordsSound() || index < 0 || index >= StoredMappingCount()) return false;
  Body body;
  if (!ReadBody(index, body)) return false;
  // Build first, then commit: out stays as it was if an allocation fails.
  std::vector<std::uint32_t> targets(static_cast<std::size_t>(body.targets.count));
  for (std::int32_t i = 0; i < body.targets.count; ++i) targets[i] = body.targets.At(i);
  std::string description(body.description, body.descriptionLength);
  out.source = PackChord(RecordChord(index));
  out.targets = std::move(targets);
  out.description = std::move(description);
  return true;
}

bool SchemeImage::FindChord(KeyChord chord, KeyChord& source, ChordTargets& targets) const {
  if (!RecordsSound()) return false;
  // The first record not below chord: of two mappings with one source (which the format
  // allows), always the one that comes first in the file acts, as the editor and check say.
  std::int32_t low = 0;
  std::int32_t high = StoredMappingCount();  // search [low, high)
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (CompareChords(RecordChord(mid), chord) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == StoredMappingCount() || CompareChords(RecordChord(low), chord) != 0) return false;
  Body body;
  if (!ReadBody(low, body)) return false;
  source = RecordChord(low);
  targets = body.targets;
  return true;
}

bool SchemeImage::BodyInside(std::int32_t index) const {
  Body body;
  return RecordsSound() && index >= 0 && index < StoredMappingCount() && ReadBody(index, body);
}

bool SchemeImage::IsSound() const {
  if (!RecordsSound()) return false;
  const std::int32_t n = StoredMappingCount();
  Body body;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!ReadBody(i, body)) return false;
  }
  return true;
}

SchemeCheck CheckSchemeImage(const SchemeImage& image) {
  if (!image.HeaderComplete()) {
    return {SchemeFault::kHeaderCut, static_cast<std::int64_t>(image.Size())};
  }
  const std::int32_t version = image.Version();
  if (version != kSchemeVersion) {
    // Four bytes of text read as a number in the billions; a version is a small one.
    const bool number = version >= 0 && version <= 0xFFFF;
    return {number ? SchemeFault::kOtherVersion : SchemeFault::kNotAScheme, version};
  }
  if (!image.RecordsSound()) return {SchemeFault::kCountOutside, image.StoredMappingCount()};
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
    if (!image.BodyInside(i)) return {SchemeFault::kBodyOutside, i + 1};
  }
  return {};
}

std::string SchemeCheckText(const SchemeCheck& check) {
  const std::string value = std::to_string(check.value);
  switch (check.fault) {
    case SchemeFault::kNone:
      return {};
    case SchemeFault::kHeaderCut:
      return "damaged: " + value + " bytes, shorter than the 263-byte header of a scheme file";
    case SchemeFault::kNotAScheme:
      return "not a scheme file: it does not begin with a version number (text, perhaps)";
    case SchemeFault::kOtherVersion:
      return "version " + value + ": only version 1 is a scheme file that the editor loads";
    case SchemeFault::kCountOutside:
      return "damaged: its mapping count " + value + " does not fit the file";
    case SchemeFault::kBodyOutside:
      return "damaged: the body of mapping " + value + " lies outside the file";
  }
  return {};
}

namespace {

// The writer's one buffer: a value that does not fit sends the buffer out first; a value
// larger than the whole buffer (a long description) passes through it in full-buffer pieces.
class BufferedWriter {
 public:
  explicit BufferedWriter(ByteSink& sink) : sink_(sink) {}

  void Put(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size > kSchemeWriteBuffer - used_) Flush();
    while (size > kSchemeWriteBuffer) {
      std::memcpy(buffer_, p, kSchemeWriteBuffer);
      used_ = kSchemeWriteBuffer;
      Flush();
      p += kSchemeWriteBuffer;
      size -= kSchemeWriteBuffer;
    }
    if (size > 0) std::memcpy(buffer_ + used_, p, size);
    used_ += size;
  }
  void PutU16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Put(b, 2);
  }
  void PutU32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    Put(b, 4);
  }
  void PutI32(std::int32_t v) { PutU32(static_cast<std::uint32_t>(v)); }
  void Flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    sink_.Write(buffer_, n);
  }

 private:
  ByteSink& sink_;
  std::uint8_t buffer_[kSchemeWriteBuffer];
  std::size_t used_ = 0;
};

std::uint64_t BodySize(const KeyMapping& m) {
  return 5 + 4 * static_cast<std::uint64_t>(m.targets.size()) + m.description.size();
}

class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

EncodeResult CheckSchemeEncodable(const std::string& applicationPath,
                                  const std::vector<KeyMapping>& mappings) {
  if (FieldTextLength(applicationPath) > kSchemeMaxAppPath) return EncodeResult::kPathTooLong;
  // Every body offset, and the count itself, must fit the signed 32-bit fields.
  constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
  if (mappings.size() > (kMaxOffset - kSchemeHeaderSize) / kSchemeRecordSize) {
    return EncodeResult::kTooLarge;
  }
  std::uint64_t end = kSchemeHeaderSize + kSchemeRecordSize * mappings.size();
  for (const KeyMapping& m : mappings) {
    if (end > kMaxOffset) return EncodeResult::kTooLarge;
    end += BodySize(m);
  }
  return EncodeResult::kOk;
}

EncodeResult EncodeScheme(const std::string& applicationPath,
                          const std::vector<KeyMapping>& mappings, ByteSink& sink) {
  if (const EncodeResult check = CheckSchemeEncodable(applicationPath, mappings);
      check != EncodeResult::kOk) {
    return check;
  }
  const std::size_t pathLength = FieldTextLength(applicationPath);

  // Only (chord, position) pairs are sorted; a stable sort keeps equal chords in the order the
  // editor holds them, so the same scheme always gives the same bytes.
  std::vector<std::pair<std::uint32_t, std::size_t>> order;
  order.reserve(mappings.size());
  for (std::size_t i = 0; i < mappings.size(); ++i) order.emplace_back(mappings[i].source, i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return CompareChords(UnpackChord(a.first), UnpackChord(b.first)) < 0;
  });

  BufferedWriter out(sink);
  out.PutI32(kSchemeVersion);
  std::uint8_t field[kSchemeAppPathField] = {};
  std::memcpy(field, applicationPath.data(), pathLength);
  out.Put(field, sizeof field);
  out.PutI32(static_cast<std::int32_t>(mappings.size()));

  std::uint64_t offset = kSchemeHeaderSize + kSchemeRecordSize * mappings.size();
  for (const auto& [chord, position] : order) {
    const KeyChord c = UnpackChord(chord);
    out.PutU16(c.vk);
    out.PutU16(c.modifiers);
    out.PutI32(static_cast<std::int32_t>(offset));
    offset += BodySize(mappings[position]);
  }
  for (const auto& [chord, position] : order) {
    const KeyMapping& m = mappings[position];
    out.PutI32(static_cast<std::int32_t>(m.targets.size()));
    for (std::uint32_t target : m.targets) {
      const KeyChord t = UnpackChord(target);
      out.PutU16(t.vk);
      out.PutU16(t.modifiers);
    }
    out.Put(m.description.data(), m.description.size());
    const std::uint8_t zero = 0;
    out.Put(&zero, 1);
  }
  out.Flush();
  return EncodeResult::kOk;
}

std::vector<std::uint8_t> EncodeSchemeBytes(const std::string& applicationPath,
                                            const std::vector<KeyMapping>& mappings) {
  std::vector<std::uint8_t> bytes;
  VectorSink sink(bytes);
  if (EncodeScheme(applicationPath, mappings, sink) != EncodeResult::kOk) bytes.clear();
  return bytes;
}
