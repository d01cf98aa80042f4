#include "ProgramFolder.h"

#include <windows.h>

#include <vector>

namespace {

template <class Char, class Get>
std::basic_string<Char> ModulePath(Get get) {
  std::vector<Char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = get(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::basic_string<Char>(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::wstring UnspellableProgramFolder() {
  const std::wstring wide = ModulePath<wchar_t>(::GetModuleFileNameW);
  const std::string narrow = ModulePath<char>(::GetModuleFileNameA);
  if (wide.empty()) return {};
  std::wstring back;
  if (!narrow.empty()) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                        nullptr, 0);
    if (n > 0) {
      back.resize(static_cast<std::size_t>(n));
      ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), back.data(),
                            n);
    }
  }
  if (back == wide) return {};
  const std::size_t slash = wide.find_last_of(L"\\/");
  return slash == std::wstring::npos ? wide : wide.substr(0, slash + 1);
}
