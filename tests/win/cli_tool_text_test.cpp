// TavrelScheme's messages on a system whose language is not English: the system's own error
// texts and the command line's file names reach the UTF-8 output as UTF-8. The commands run in
// this process, with the system's message text planted in its import table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CodePageWin.h"
#include "ToolWin.h"
#include "UiTexts.h"
#include "import_patch.h"
#include "scheme_test_folder.h"

namespace {

// "拒绝访问。" -- what a Chinese system says for any error here.
const wchar_t kChineseMessage[] = L"\u62d2\u7edd\u8bbf\u95ee\u3002\r\n";

DWORD WINAPI ChineseFormatMessageW(DWORD flags, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD,
                                   va_list*) {
  if (!(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) return 0;
  const std::size_t length = std::wcslen(kChineseMessage);
  auto* text = static_cast<wchar_t*>(::LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(wchar_t)));
  std::memcpy(text, kChineseMessage, (length + 1) * sizeof(wchar_t));
  *reinterpret_cast<wchar_t**>(buffer) = text;
  return static_cast<DWORD>(length);
}
// The same text as FormatMessageA gives it: in the ANSI code page, "?" where it has none.
DWORD WINAPI ChineseFormatMessageA(DWORD flags, LPCVOID, DWORD, DWORD, LPSTR buffer, DWORD,
                                   va_list*) {
  if (!(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) return 0;
  std::string ansi;
  WideToAnsiText(kChineseMessage, ansi);
  auto* text = static_cast<char*>(::LocalAlloc(LMEM_FIXED, ansi.size() + 1));
  std::memcpy(text, ansi.c_str(), ansi.size() + 1);
  *reinterpret_cast<char**>(buffer) = text;
  return static_cast<DWORD>(ansi.size());
}

// A file name that the ANSI code page of this system spells, beyond ASCII.
std::wstring LocalName() {
  for (const wchar_t* name : {L"\u5f20\u4f1f", L"caf\u00e9"}) {  // 张伟, café
    std::string ansi;
    if (WideToAnsiText(name, ansi)) return name;
  }
  return L"plain";
}

TEST(SchemeToolMessages, SystemTextsAndFileNamesComeOutAsUtf8) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  ImportPatch wide(self, "FormatMessageW", reinterpret_cast<void*>(ChineseFormatMessageW));
  ImportPatch narrow(self, "FormatMessageA", reinterpret_cast<void*>(ChineseFormatMessageA));
  ASSERT_TRUE(wide.Applied() || narrow.Applied());

  TestFolder folder;
  std::string folderAnsi = folder.Path();
  const std::wstring name = LocalName();
  ASSERT_NE(name, L"plain") << "this code page spells neither name";
  std::string nameAnsi;
  ASSERT_TRUE(WideToAnsiText(name, nameAnsi));
  const std::string missing = folderAnsi + nameAnsi + ".txt";  // never made
  const std::string shownName = WideToUtf8(name) + ".txt";
  const std::string shownMessage = WideToUtf8(L"\u62d2\u7edd\u8bbf\u95ee");

  const struct {
    std::vector<std::string> args;
    bool toOutput;  // check names problems on standard output, the others on standard error
  } cases[] = {
      {{"export", missing}, false},
      {{"import", missing, "-o", folderAnsi + "a.kbs"}, false},
      {{"check", missing}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::unique_ptr<ToolPlatform> platform = MakeWinPlatform();
    std::string out, err;
    EXPECT_EQ(RunSchemeTool(c.args, *platform, out, err), 1);
    const std::string& text = c.toOutput ? out : err;
    EXPECT_NE(text.find(shownName), std::string::npos) << text;
    EXPECT_NE(text.find(shownMessage), std::string::npos) << text;
    // All of it is UTF-8.
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0),
              0)
        << text;
  }
}

// The usage text names the editor's captions to a user whose programs show in another language
// than English, by the programs' own choice of language, in that language (Save's caption here).
TEST(SchemeToolMessages, UsageNamesTheCaptionsOfTheLanguageTheProgramsShow) {
  const std::pair<UiLanguage, const wchar_t*> cases[] = {
      {UiLanguage::kEnglish, nullptr},
      {UiLanguage::kChinese, L"\u4fdd\u5b58(S)"},                // 保存(S)
      {UiLanguage::kTraditionalChinese, L"\u5132\u5b58(S)"},     // 儲存(S)
      {UiLanguage::kJapanese, L"\u5225\u540d\u3067\u4fdd\u5b58(V)"}};  // 別名で保存(V)
  for (const auto& [language, caption] : cases) {
    SCOPED_TRACE(UiLanguageTag(language));
    SetProcessUiLanguage({language, UiLanguageSource::kSetting, {}});
    const std::unique_ptr<ToolPlatform> platform = MakeWinPlatform();
    std::string out, err;
    EXPECT_EQ(RunSchemeTool({"--help"}, *platform, out, err), 0) << err;
    EXPECT_EQ(out.find("as an English Windows shows") != std::string::npos, caption != nullptr);
    if (caption) {
      EXPECT_NE(out.find(WideToUtf8(caption)), std::string::npos) << out;
    }
    EXPECT_NE(out.find("Exit code: 0 success"), std::string::npos) << out;
  }
  // The programs' /lang:, which chooses that language on the tool's command line too, is no
  // file name and no unknown option.
  const std::unique_ptr<ToolPlatform> platform = MakeWinPlatform();
  std::string out, err;
  EXPECT_EQ(RunSchemeTool({"--help", "/LANG:zh-TW"}, *platform, out, err), 0);
  EXPECT_EQ(err, "");
}

}  // namespace
