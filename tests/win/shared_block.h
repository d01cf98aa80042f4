// The desktop's named shared block as the service holds it, for tests that stand in for the
// service. Another program of this desktop may still hold the block: it starts zeroed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "SharedState.h"

class Block {
 public:
  Block() {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  kSharedStateSize, kSharedStateName);
    if (mapping_)
      bytes_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (bytes_) std::memset(bytes_, 0, kSharedStateSize);
  }
  ~Block() {
    if (bytes_) UnmapViewOfFile(bytes_);
    if (mapping_) CloseHandle(mapping_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  SharedState State() const { return SharedState(bytes_); }
  std::uint8_t* Bytes() const { return bytes_; }
  bool Ok() const { return bytes_ != nullptr; }

 private:
  HANDLE mapping_ = nullptr;
  std::uint8_t* bytes_ = nullptr;
};
