// Path text rules: the last separator in double-byte text, the program's first argument, and
// search patterns over long names.
#include <gtest/gtest.h>

#include <string>

#include "PathText.h"

namespace {

bool GbkLead(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}

TEST(FindLastSeparator, RespectsDoubleByteCharacters) {
  struct Case {
    std::string path;
    std::size_t expected;
  };
  const Case cases[] = {
      {"C:\\Apps\\tool.exe", 7}, {"C:\\Apps\\", 7},   {"tool.exe", std::string::npos},
      {"", std::string::npos},   {"C:\\\x95\x5C", 2},  // GBK character whose trail byte is 0x5C
      {"C:\\\x95\x5C\\x", 5},    {"C:\\a\x81", 2},     // a lead byte at the very end has no trail
      {"\x81\\\\", 2},  // lead byte swallows the first backslash only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLastSeparator(c.path, GbkLead), c.expected) << c.path;
  }
  EXPECT_EQ(FindLastSeparator("C:\\\x95\x5C", nullptr), 4u) << "single-byte code page";
}

TEST(FirstCommandLineArgument, SplitsAsTheRuntimeDoes) {
  struct Case {
    const char* line;
    const char* first;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\Tavrel\\TavrelSetup.exe\" x",
       "C:\\Program Files\\Tavrel\\TavrelSetup.exe"},
      {"TavrelSetup.exe arg", "TavrelSetup.exe"},
      {"C:\\t\\a.exe\targ", "C:\\t\\a.exe"},
      {"a.exe", "a.exe"},
      {"", ""},
      {"\"unterminated path", "unterminated path"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstCommandLineArgument(c.line), c.first) << c.line;
}

TEST(LongNameMatches, MatchesTheLongNameOnlyInAnyCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"real.kbs", "*.kbs", true},
      {"REAL.KBS", "*.kbs", true},
      {"Mixed.kBs", "*.KBS", true},
      {".kbs", "*.kbs", true},
      {"a.b.kbs", "*.kbs", true},
      {"a.kbs.kbs", "*.kbs", true},
      {"Notepad.kbs~", "*.kbs", false},  // alias NOTEPA~1.KBS
      {"a.kbsold", "*.kbs", false},      // alias AKBSOL~1.KBS
      {"a.kbs.bak", "*.kbs", false},
      {"kbs", "*.kbs", false},
      {"akbs", "*.kbs", false},
      {"", "*.kbs", false},
      {"\xbc\xc7\xca\xc2\xb1\xbe.kbs", "*.kbs", true},  // 记事本.kbs in code page 936
      {"\xbc\xc7.KBS", "*.kbs", true},
      {"anything", "*", true},
      {"", "*", true},
      {"a1.kbs", "a?.kbs", true},
      {"a.kbs", "a?.kbs", false},
      {"Schemes.lst", "schemes.LST", true},
      {"Schemes.lst", "Schemes.ls", false},
      {"x", "", false},
      {"", "", true},
  };
  // (A table of cases, as in the index format tests: alike in shape only.)
  for (const Case& c : cases) {
    EXPECT_EQ(LongNameMatches(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace

// The service and the editor hold objects of one folder each under names of their own.
TEST(FolderObjectName, OneNamePerPrefixAndFolder) {
  const std::wstring service = FolderObjectName(L"Local\\TavrelService.", L"C:\\TAVREL");
  EXPECT_EQ(service, FolderObjectName(L"Local\\TavrelService.", L"C:\\TAVREL\\"));
  EXPECT_NE(service, FolderObjectName(L"Local\\TavrelService.", L"C:\\TAVREL2"));
  const std::wstring editor = FolderObjectName(L"Local\\TavrelSetup.", L"C:\\TAVREL");
  EXPECT_EQ(service.substr(service.size() - 16), editor.substr(editor.size() - 16));
  EXPECT_EQ(service.rfind(L"Local\\TavrelService.", 0), 0u);
  EXPECT_EQ(service.size(), std::wstring(L"Local\\TavrelService.").size() + 16);
}
