// The code page of scheme files on Windows: the system's ANSI code page. Win32.
#pragma once

#include <string>
#include <string_view>

#include "SchemeText.h"

class AnsiCodePage final : public CodePage {
 public:
  bool ToUtf8(std::string_view bytes, std::string& utf8) const override;
  bool FromUtf8(std::string_view utf8, std::string& bytes) const override;
  std::string Name() const override;
};

// The one conversion between stored ANSI text and UTF-16, by Windows' rules for the code page
// the system runs (UTF-8 too, code page 65001). WideToAnsiText answers false when some
// character has no form there, never storing a look-alike; ansi then holds what the system
// would store instead ("?" for each such character). AnsiToWideText with strict refuses bytes
// that are no character of the code page; without, they become what the system makes of them.
bool AnsiToWideText(std::string_view ansi, std::wstring& wide, bool strict = true);
bool WideToAnsiText(std::wstring_view wide, std::string& ansi);
// UTF-16 to UTF-8, for text that goes out as UTF-8 (the console); a lone surrogate becomes
// U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
