// The code page of scheme files on Windows: the system's ANSI code page. Win32.
#pragma once

#include "SchemeText.h"

class AnsiCodePage final : public CodePage {
 public:
  bool ToUtf8(std::string_view bytes, std::string& utf8) const override;
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override;
  std::string Name() const override;
};
