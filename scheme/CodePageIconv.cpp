#include "CodePageIconv.h"

#include <cerrno>
#include <string>

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// The whole input or nothing: without //TRANSLIT or //IGNORE, iconv stops at the first
// character it cannot convert exactly, and at a cut-short one.
bool Convert(iconv_t cd, std::string_view in, std::string& out) {
  out.clear();
  if (cd == kNone) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[256];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    // Some converters count an inexact conversion instead of failing.
    if (r != static_cast<std::size_t>(-1) && r > 0) return false;
  }
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

}  // namespace

IconvCodePage::~IconvCodePage() { Close(); }

void IconvCodePage::Close() {
  if (toUtf8_ != kNone) iconv_close(toUtf8_);
  if (fromUtf8_ != kNone) iconv_close(fromUtf8_);
  toUtf8_ = fromUtf8_ = kNone;
}

bool IconvCodePage::Open(int number) {
  Close();
  number_ = number;
  const std::string name = number == 65001 ? "UTF-8" : "CP" + std::to_string(number);
  toUtf8_ = iconv_open("UTF-8", name.c_str());
  fromUtf8_ = iconv_open(name.c_str(), "UTF-8");
  if (toUtf8_ == kNone || fromUtf8_ == kNone) {
    Close();
    return false;
  }
  return true;
}

bool IconvCodePage::ToUtf8(std::string_view bytes, std::string& utf8) const {
  return Convert(toUtf8_, bytes, utf8);
}

bool IconvCodePage::FromUtf8(std::string_view utf8, std::string& bytes) const {
  return Convert(fromUtf8_, utf8, bytes);
}

std::string IconvCodePage::Name() const { return "code page " + std::to_string(number_); }
