// Read-only memory-mapped view of one scheme file. Win32.
#pragma once

#include <cstdint>
#include <string>

#include "KeyChord.h"
#include "SchemeFormat.h"

class SchemeFileView {
 public:
  SchemeFileView() = default;
  ~SchemeFileView();
  SchemeFileView(const SchemeFileView&) = delete;
  SchemeFileView& operator=(const SchemeFileView&) = delete;

  // Closes first. False (closed) for an empty path or a file that cannot be opened for reading;
  // true but closed when the mapping or the view cannot be made.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;

  std::int32_t GetVersion() const;
  std::string GetApplicationPath() const;  // empty when closed
  std::int32_t GetMappingCount() const;
  bool ReadMapping(std::int32_t index, KeyMapping& out) const;
  bool FindChord(std::uint16_t vk, std::uint16_t modifiers, KeyMapping& out) const;

  // The mapped bytes (empty image when closed), for readers that must not allocate.
  SchemeImage Image() const;

 private:
  const void* base_ = nullptr;
  std::size_t size_ = 0;
};
