#include <gtest/gtest.h>

#include <string_view>

#include "SetAsideCopies.h"

namespace {

struct NameCase {
  std::string_view name;
  bool setAside;
};

// Everything in the programs' folder that is not exactly such a copy must be kept: the
// programs themselves, the schemes, and whatever else the user put there.
TEST(SetAsideCopyName, OnlyTheInstallersOwnNamesCount) {
  const NameCase cases[] = {
      {"TavrelLib.dll.1.old", true},
      {"TavrelLib.dll.123456789.old", true},
      {"tavrellib.DLL.7.OLD", true},
      {"TavrelService.exe.2.old", true},
      {"TavrelSetup.exe.3.old", true},
      {"TavrelScheme.exe.40.old", true},
      {"TavrelLib.dll", false},
      {"TavrelLib.dll.old", false},
      {"TavrelLib.dll..old", false},
      {"TavrelLib.dll.1", false},
      {"TavrelLib.dll.1.old.txt", false},
      {"TavrelLib.dll.12a.old", false},
      {"TavrelLib.dll.-1.old", false},
      {"TavrelLib.dll.1234567890.old", false},
      {"TavrelLib.dll1.old", false},
      {"TavrelLib.dll.new", false},
      {"xTavrelLib.dll.1.old", false},
      {"Other.dll.1.old", false},
      {"TavrelService.exe.1.old.kbs", false},
      {"Schemes.lst", false},
      {".old", false},
      {"", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IsSetAsideCopyName(c.name), c.setAside) << c.name;
  }
}

}  // namespace
