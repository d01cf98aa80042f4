#include "CodePageWin.h"

#include <windows.h>

#include <string>

namespace {

bool ToWide(UINT codePage, std::string_view in, std::wstring& wide) {
  wide.clear();
  if (in.empty()) return true;
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(),
                                    static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                             wide.data(), n) == n;
}

// No best-fit letters and no default character: a character the code page lacks fails.
bool FromWide(UINT codePage, const std::wstring& wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const bool utf8 = codePage == CP_UTF8;  // takes neither the flag nor the default test
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  return WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                             out.data(), n, nullptr, used) == n &&
         !usedDefault;
}

}  // namespace

bool AnsiCodePage::ToUtf8(std::string_view bytes, std::string& utf8) const {
  std::wstring wide;
  return ToWide(GetACP(), bytes, wide) && FromWide(CP_UTF8, wide, utf8);
}

bool AnsiCodePage::FromUtf8(std::string_view utf8, std::string& bytes) const {
  std::wstring wide;
  return ToWide(CP_UTF8, utf8, wide) && FromWide(GetACP(), wide, bytes);
}

std::string AnsiCodePage::Name() const { return "code page " + std::to_string(GetACP()); }
