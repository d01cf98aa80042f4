#include "EditorInstance.h"

#include <cstdint>
#include <utility>

#include "DialogLayer.h"
#include "EditorRules.h"

namespace {

// The folder as one name whatever way it was spelled: full, long names, one letter case (the
// file system's names are compared without case).
std::wstring FoldedFolderPath(const std::string& folder) {
  const std::wstring given = AnsiToWide(folder);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.assign(length + 1, L'\0');
    length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  if (full.empty()) full = given;
  std::wstring longer(full.size() + MAX_PATH, L'\0');
  const DWORD longLength = ::GetLongPathNameW(full.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
  if (longLength > 0 && longLength < longer.size()) full.assign(longer.data(), longLength);
  if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

// The running editor's main dialog, or the box or dialog it has open over it.
void BringToFront(HWND main) {
  if (!::IsWindow(main)) return;
  if (::IsIconic(main)) ::ShowWindow(main, SW_RESTORE);
  HWND front = ::GetLastActivePopup(main);
  if (!front || !::IsWindowVisible(front)) front = main;
  ::SetForegroundWindow(front);
}

}  // namespace

bool EditorInstance::Claim(const std::string& schemeFolder) {
  const std::wstring name = EditorInstanceName(FoldedFolderPath(schemeFolder));
  UniqueKernelHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                  sizeof(std::uint64_t), name.c_str()));
  // Without the object nothing can be told: this editor runs, as it always could.
  if (!mapping) return true;
  const bool another = ::GetLastError() == ERROR_ALREADY_EXISTS;
  UniqueMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!another) {
    mapping_ = std::move(mapping);
    view_ = std::move(view);
    return true;
  }
  if (!view) return false;
  // The other editor may be starting still: its main dialog comes within moments.
  const auto* slot = static_cast<const volatile std::uint64_t*>(view.Get());
  for (int wait = 0; wait < 100 && *slot == 0; ++wait) ::Sleep(50);
  BringToFront(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*slot)));
  return false;
}

void EditorInstance::Publish(HWND mainDialog) {
  if (!view_) return;
  *static_cast<volatile std::uint64_t*>(const_cast<void*>(view_.Get())) =
      reinterpret_cast<std::uintptr_t>(mainDialog);
}
