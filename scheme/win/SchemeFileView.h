// Read-only memory-mapped view of one scheme file. Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "KeyChord.h"
#include "SchemeFormat.h"

// Holds only the mapped view: the file and mapping handles are closed once the view exists.
// Every accessor reads through SchemeImage and so stays inside the mapped bytes; a closed view
// answers like an empty image.
class SchemeFileView {
 public:
  SchemeFileView() = default;
  ~SchemeFileView();
  // A view owns its mapping, so it is never copied (as every owner of a handle here).
  SchemeFileView(const SchemeFileView&) = delete;
  SchemeFileView& operator=(const SchemeFileView&) = delete;

  // Closes first. False (closed) for an empty path or a file that cannot be opened for reading;
  // true but closed when the mapping or the view cannot be made (an empty file, for one).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;

  std::int32_t GetVersion() const;         // SchemeImage::Version
  std::string GetApplicationPath() const;  // SchemeImage::ApplicationPath; empty when closed
  std::int32_t GetMappingCount() const;    // SchemeImage::MappingCount: 0 unless sound
  bool ReadMapping(std::int32_t index, KeyMapping& out) const;  // SchemeImage::ReadMapping
  // On a match sets out.source and replaces out.targets; out.description is not touched.
  // Never throws: a target that cannot be stored is skipped.
  bool FindChord(std::uint16_t vk, std::uint16_t modifiers, KeyMapping& out) const;

  // The mapped bytes (empty image when closed), for readers that must not allocate.
  SchemeImage Image() const;

 private:
  const void* base_ = nullptr;
  std::size_t size_ = 0;
};
