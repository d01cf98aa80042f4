#include "SchemeCopy.h"

#include <windows.h>

#include "WinHandle.h"

SchemeCopy::~SchemeCopy() {
  Close();
}

bool SchemeCopy::Open(const char* path) {
  Close();
  if (path == nullptr || path[0] == '\0') return false;
  // Delete sharing lets the editor's save replace the file even while it is being read here;
  // this read then finishes on the old file.
  UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 ||
      static_cast<unsigned long long>(size.QuadPart) > kMaxSize) {
    return false;
  }
  // The process heap: no exception, and nothing of the C++ runtime's state inside the hook.
  auto* data = static_cast<std::uint8_t*>(
      HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size.QuadPart)));
  if (data == nullptr) return false;
  const auto wanted = static_cast<DWORD>(size.QuadPart);
  DWORD total = 0;
  while (total < wanted) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), data + total, wanted - total, &read, nullptr)) {
      HeapFree(GetProcessHeap(), 0, data);
      return false;
    }
    if (read == 0) break;  // cut short since it was measured: the image is what was read
    total += read;
  }
  if (total == 0) {
    HeapFree(GetProcessHeap(), 0, data);
    return false;
  }
  data_ = data;
  size_ = total;
  return true;
}

void SchemeCopy::Close() {
  if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
  data_ = nullptr;
  size_ = 0;
}
