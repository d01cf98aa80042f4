#include "SharedState.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace {

// A field written by a faulty process may lack its terminator: reads stop at the field's end.
std::size_t FieldLength(const std::uint8_t* field) {
  const void* end = std::memchr(field, 0, kSharedFieldSize);
  return end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field)
             : kSharedFieldSize;
}

std::string FieldString(const std::uint8_t* block, std::size_t offset) {
  if (block == nullptr) return {};
  const std::uint8_t* field = block + offset;
  return std::string(reinterpret_cast<const char*>(field), FieldLength(field));
}

// Longer text is cut so that the field always keeps a terminator.
void WriteField(std::uint8_t* field, const std::string& text) {
  const std::size_t n = text.size() < kSharedFieldSize ? text.size() : kSharedFieldSize - 1;
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

void WriteGeneration(std::uint8_t* block, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                           static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  // The paths must be in the block before the generation tells the keyboard side to read them.
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(block + kSharedGeneration, bytes, 4);
}

}  // namespace

std::string SharedState::ModulePath() const {
  return FieldString(block_, kSharedModulePath);
}
std::string SharedState::ApplicationPath() const {
  return FieldString(block_, kSharedApplicationPath);
}
std::string SharedState::SchemePath() const {
  return FieldString(block_, kSharedSchemePath);
}

void SharedState::CopySchemePath(char (&out)[kSharedFieldSize]) const {
  if (block_ == nullptr) {
    out[0] = '\0';
    return;
  }
  const std::uint8_t* field = block_ + kSharedSchemePath;
  std::size_t n = FieldLength(field);
  if (n == kSharedFieldSize) n = kSharedFieldSize - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

bool SharedState::ApplicationPathEquals(const char* path) const {
  if (block_ == nullptr || path == nullptr) return false;
  const std::uint8_t* field = block_ + kSharedApplicationPath;
  const std::size_t n = FieldLength(field);
  return std::strlen(path) == n && std::memcmp(field, path, n) == 0;
}

std::int32_t SharedState::Generation() const {
  if (block_ == nullptr) return 0;
  std::uint8_t b[4];
  std::memcpy(b, block_ + kSharedGeneration, 4);
  // The scheme path is read only after the generation that announced it.
  std::atomic_thread_fence(std::memory_order_acquire);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

void SharedState::SetModulePath(const std::string& path) {
  if (block_ == nullptr) return;
  WriteField(block_ + kSharedModulePath, path);
}

void SharedState::Publish(const std::string& applicationPath, const std::string& schemePath) {
  if (block_ == nullptr) return;
  WriteField(block_ + kSharedApplicationPath, applicationPath);
  WriteField(block_ + kSharedSchemePath, schemePath);
  WriteGeneration(block_, NextPublication(Generation()));
}

void SharedState::Withdraw() {
  if (block_ == nullptr) return;
  block_[kSharedApplicationPath] = 0;
  block_[kSharedSchemePath] = 0;
  const std::int32_t g = Generation();
  if (g > 0) WriteGeneration(block_, -g);
}

std::int32_t NextPublication(std::int32_t generation) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The magnitude counts publications. Past the largest value it starts again at 1, which is
  // positive and differs from the value before (the minimum, never written by a withdrawal,
  // is taken as the largest magnitude).
  const std::int32_t magnitude =
      generation >= 0
          ? generation
          : (generation == std::numeric_limits<std::int32_t>::min() ? kMax : -generation);
  return magnitude == kMax ? 1 : magnitude + 1;
}

FollowAction FollowGeneration(std::int32_t current, std::int32_t& seen) {
  if (current == seen) return FollowAction::None;
  seen = current;
  return current > 0 ? FollowAction::Open : FollowAction::Close;
}
