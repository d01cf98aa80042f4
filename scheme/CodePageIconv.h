// The code page of scheme files through the C library's iconv, for the native build. POSIX.
#pragma once

#include <iconv.h>

#include "SchemeText.h"

class IconvCodePage final : public CodePage {
 public:
  IconvCodePage() = default;
  ~IconvCodePage() override;
  IconvCodePage(const IconvCodePage&) = delete;
  IconvCodePage& operator=(const IconvCodePage&) = delete;

  // Windows code page number, such as 936 (GBK) or 1252. False when iconv has no converter.
  bool Open(int number);

  bool ToUtf8(std::string_view bytes, std::string& utf8) const override;
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override;
  std::string Name() const override;

 private:
  void Close();
  int number_ = 0;
  iconv_t toUtf8_ = reinterpret_cast<iconv_t>(-1);
  iconv_t fromUtf8_ = reinterpret_cast<iconv_t>(-1);
};
