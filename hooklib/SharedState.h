// The block that every copy of the hook library shares: its layout and the generation
// protocol, over the block's bytes. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kSharedStateName[] = "TavrelLibSharedData";
inline constexpr std::size_t kSharedFieldSize = 260;
inline constexpr std::size_t kSharedModulePath = 0;
inline constexpr std::size_t kSharedApplicationPath = 260;
inline constexpr std::size_t kSharedSchemePath = 520;
inline constexpr std::size_t kSharedGeneration = 780;
inline constexpr std::size_t kSharedStateSize = 784;

// A view of the 784 bytes. A null block (no view of the shared memory) reads as empty fields
// and generation 0, and every write is skipped.
class SharedState {
 public:
  explicit SharedState(std::uint8_t* block = nullptr) : block_(block) {}
  bool HasBlock() const { return block_ != nullptr; }

  // Text fields are read up to their terminator or the end of the field, whichever is first.
  std::string ModulePath() const;
  std::string ApplicationPath() const;
  std::string SchemePath() const;
  // Copies the scheme path into out (kSharedFieldSize bytes), always terminated; allocation-free.
  void CopySchemePath(char (&out)[kSharedFieldSize]) const;
  bool ApplicationPathEquals(const char* path) const;
  std::int32_t Generation() const;

  void SetModulePath(const std::string& path);
  // Paths first, then the generation: negative becomes its magnitude, then +1 (after
  // 2,147,483,647 it wraps to 1).
  void Publish(const std::string& applicationPath, const std::string& schemePath);
  // Both paths emptied, then a positive generation becomes its negative.
  void Withdraw();

 private:
  std::uint8_t* block_;
};

// The generation a publication writes after the given one.
std::int32_t NextPublication(std::int32_t generation);

// The keyboard side's following of the generation.
enum class FollowAction { None, Open, Close };
// When current differs from seen: seen = current, and Open for a positive value, Close otherwise.
FollowAction FollowGeneration(std::int32_t current, std::int32_t& seen);
