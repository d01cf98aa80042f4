#include "SetAsideCopies.h"

#include <cstddef>

namespace {

// Only the names that the installer gives: nothing else of the folder may ever be deleted.
const std::string_view kPrograms[] = {"TavrelLib.dll", "TavrelService.exe", "TavrelSetup.exe",
                                      "TavrelScheme.exe"};
constexpr std::string_view kSuffix = ".old";
constexpr std::size_t kMaxDigits = 9;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsSetAsideCopyName(std::string_view name) {
  if (name.size() < kSuffix.size() ||
      !StartsWithNoCase(name.substr(name.size() - kSuffix.size()), kSuffix))
    return false;
  name.remove_suffix(kSuffix.size());
  for (std::string_view program : kPrograms) {
    if (name.size() <= program.size() + 1 || !StartsWithNoCase(name, program) ||
        name[program.size()] != '.')
      continue;
    const std::string_view number = name.substr(program.size() + 1);
    if (number.size() > kMaxDigits) return false;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }
  return false;
}
