// A scheme file read whole into this process's memory (the keyboard side's loader). Win32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SchemeFormat.h"

// Holds no file between key events: the file is read whole when opened and closed at once, so
// the editor can replace it while the service runs, and no look-up inside the hook can fault on
// a file that vanished from a network share or a removable drive.
class SchemeCopy {
 public:
  // Files larger than this are taken as unreadable: no scheme comes near it.
  static constexpr std::size_t kMaxSize = 16u << 20;

  SchemeCopy() = default;
  ~SchemeCopy();
  SchemeCopy(const SchemeCopy&) = delete;
  SchemeCopy& operator=(const SchemeCopy&) = delete;

  // Closes first. True when the file could be read (an empty file, an oversized one, a failed
  // read or want of memory leave it closed). Never throws.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return data_ != nullptr; }
  // The bytes read; an empty image when closed.
  SchemeImage Image() const { return SchemeImage(data_, size_); }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
