#include "SchemeFileView.h"

#include <windows.h>

#include "WinHandle.h"

SchemeFileView::~SchemeFileView() {
  Close();
}

bool SchemeFileView::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // An empty file cannot be mapped; that is the "opened but closed" answer.
  UniqueKernelHandle mapping(
      ::CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return true;
  // Measured only now: while the mapping exists no one can truncate the file, so the view
  // holds at least this many bytes.
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0) return true;
  file.Reset();
  const void* view = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  if (!view) return true;
  base_ = view;
  size_ = static_cast<std::size_t>(size.QuadPart);
  return true;
}

void SchemeFileView::Close() {
  if (base_) ::UnmapViewOfFile(base_);
  base_ = nullptr;
  size_ = 0;
}

bool SchemeFileView::IsOpen() const {
  return base_ != nullptr;
}

SchemeImage SchemeFileView::Image() const {
  return SchemeImage(static_cast<const std::uint8_t*>(base_), size_);
}

std::int32_t SchemeFileView::GetVersion() const {
  return Image().Version();
}

std::string SchemeFileView::GetApplicationPath() const {
  return Image().ApplicationPath();
}

std::int32_t SchemeFileView::GetMappingCount() const {
  return Image().MappingCount();
}

bool SchemeFileView::ReadMapping(std::int32_t index, KeyMapping& out) const {
  return Image().ReadMapping(index, out);
}

bool SchemeFileView::FindChord(std::uint16_t vk, std::uint16_t modifiers, KeyMapping& out) const {
  KeyChord source;
  ChordTargets targets;
  if (!Image().FindChord({vk, modifiers}, source, targets)) return false;
  out.source = PackChord(source);
  // The block is freed and grown again from nothing; a target that cannot be stored is
  // skipped, so no allocation failure leaves the keyboard hook.
  std::vector<std::uint32_t>().swap(out.targets);
  for (std::int32_t i = 0; i < targets.count; ++i) {
    try {
      out.targets.push_back(targets.At(i));
    } catch (...) {
    }
  }
  return true;
}
