#include "CodePageWin.h"

#include <windows.h>

#include <string>

namespace {

// The code page by its number: CP_ACP would hide that the system runs UTF-8, whose rules for
// flags differ.
bool ToWide(UINT codePage, std::string_view in, std::wstring& wide, bool strict) {
  wide.clear();
  if (in.empty()) return true;
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), wide.data(),
                          n) != n) {
    wide.clear();
    return false;
  }
  return true;
}

// No best-fit letters and no default character: a character the code page lacks fails. For
// UTF-8, Windows takes neither the best-fit flag nor a used-default pointer (the call fails);
// there the only unstorable text is a lone surrogate, which WC_ERR_INVALID_CHARS refuses.
bool FromWideExact(UINT codePage, std::wstring_view wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                          n, nullptr, used) != n ||
      usedDefault) {
    out.clear();
    return false;
  }
  return true;
}

// What the system stores in place of the characters it lacks: its default character ("?"),
// still no look-alike; for UTF-8, U+FFFD for a lone surrogate.
std::string FromWideReplacing(UINT codePage, std::wstring_view wide) {
  std::string out;
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  const int m = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                    out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(m > 0 ? m : 0));
  return out;
}

bool FromWide(UINT codePage, std::wstring_view wide, std::string& out) {
  if (FromWideExact(codePage, wide, out)) return true;
  out = FromWideReplacing(codePage, wide);
  return false;
}

}  // namespace

bool AnsiToWideText(std::string_view ansi, std::wstring& wide, bool strict) {
  return ToWide(GetACP(), ansi, wide, strict);
}

bool WideToAnsiText(std::wstring_view wide, std::string& ansi) {
  return FromWide(GetACP(), wide, ansi);
}

std::string WideToUtf8(std::wstring_view wide) { return FromWideReplacing(CP_UTF8, wide); }

bool AnsiCodePage::ToUtf8(std::string_view bytes, std::string& utf8) const {
  std::wstring wide;
  return ToWide(GetACP(), bytes, wide, true) && FromWide(CP_UTF8, wide, utf8);
}

bool AnsiCodePage::FromUtf8(std::string_view utf8, std::string& bytes) const {
  std::wstring wide;
  return ToWide(CP_UTF8, utf8, wide, true) && FromWide(GetACP(), wide, bytes);
}

std::string AnsiCodePage::Name() const { return "code page " + std::to_string(GetACP()); }
