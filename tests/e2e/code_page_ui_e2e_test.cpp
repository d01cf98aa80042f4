// The editor on a Traditional Chinese Windows (ANSI code page 950) and on a Japanese one (932),
// where the code page decides: it speaks the display language's tables by itself, saves a
// scheme whose name, path and description are typed in that language's characters, reads it
// back as typed, and refuses a description the code page cannot hold (a Simplified Chinese one)
// with its table's words. scripts/test runs it in a prefix of each code page, with
// TAVREL_EXPECT_ACP set so that a prefix of another code page fails rather than skips.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "setup_driver.h"

namespace {

using namespace setup_e2e;

struct System {
  UINT codePage;
  UiLanguage language;
  std::wstring name, path, description;
};

const System kSystems[] = {
    // 記事本, C:\工具\編輯器.exe, 刪除目前這一行
    {950, UiLanguage::kTraditionalChinese, L"\u8a18\u4e8b\u672c",
     L"C:\\\u5de5\u5177\\\u7de8\u8f2f\u5668.exe", L"\u522a\u9664\u76ee\u524d\u9019\u4e00\u884c"},
    // メモ帳, C:\ツール\エディター.exe, 現在の行を削除
    {932, UiLanguage::kJapanese, L"\u30e1\u30e2\u5e33",
     L"C:\\\u30c4\u30fc\u30eb\\\u30a8\u30c7\u30a3\u30bf\u30fc.exe",
     L"\u73fe\u5728\u306e\u884c\u3092\u524a\u9664"},
};
// 删除当前行: Simplified forms that neither code page holds.
const std::wstring kSimplified = L"\u5220\u9664\u5f53\u524d\u884c";

std::string InCodePage(UINT codePage, const std::wstring& text) {
  std::string out(text.size() * 2, '\0');
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

const System* ThisSystem() {
  for (const System& s : kSystems) {
    if (s.codePage == GetACP()) return &s;
  }
  return nullptr;
}

class CodePageSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* expected = std::getenv("TAVREL_EXPECT_ACP");
    system_ = ThisSystem();
    if (expected && std::to_string(GetACP()) != expected) {
      FAIL() << "this prefix runs code page " << GetACP() << ", not " << expected;
    }
    if (!system_)
      GTEST_SKIP() << "needs code page 950 or 932 (scripts/test runs it in such a prefix)";
  }
  const System* system_ = nullptr;
};

TEST_F(CodePageSystem, TheEditorSpeaksTheDisplayLanguageAndKeepsItsCharacters) {
  const System& s = *system_;
  // Nothing chose the language but Windows' display language.
  ASSERT_EQ(EditorLanguageSwitch(), "");
  ASSERT_EQ(EditorLanguage(), s.language);
  EditorFolder folder;
  {
    Editor editor(folder);
    ASSERT_TRUE(editor.Started());
    wchar_t caption[128] = {};
    GetWindowTextW(editor.Main(), caption, 128);
    EXPECT_STREQ(caption, EditorCaption(IDD_SCHEME_EDITOR, s.language));
    editor.NewScheme(s.name);
    editor.SelectScheme(s.name + L".kbs");
    editor.SetText(editor.Main(), kPathEdit, s.path);
    editor.AddMapping({'D', kModCtrl}, {{VK_HOME, 0}}, s.description);

    // A description that the code page cannot hold: refused in the table's words, the dialog
    // left open on it.
    HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
    ASSERT_NE(dialog, nullptr);
    editor.SetHotKey(dialog, kSourceHotKey, {'W', kModCtrl});
    editor.SetText(dialog, kDescriptionEdit, kSimplified);
    editor.Expect(AppBox(EditorText(IDS_DESCRIPTION_NOT_ANSI, s.language)));
    editor.Click(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the mapping dialog closed";
    editor.Close(dialog, IDCANCEL);

    editor.Click(editor.Main(), kSaveButton);
    editor.Exit();
  }
  const std::string file = InCodePage(s.codePage, s.name) + ".kbs";
  const auto saved = folder.Read(file);
  ASSERT_TRUE(saved.has_value()) << "no scheme file named in code page " << s.codePage;
  EXPECT_EQ(saved->applicationPath, InCodePage(s.codePage, s.path));
  ASSERT_EQ(saved->mappings.size(), 1u);
  EXPECT_EQ(saved->mappings[0].description, InCodePage(s.codePage, s.description));

  Editor again(folder);
  ASSERT_TRUE(again.Started());
  EXPECT_EQ(again.Schemes(), std::vector<std::wstring>{s.name + L".kbs"});
  EXPECT_EQ(again.Text(again.Main(), kPathEdit), s.path);
  const std::vector<Row> rows = again.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].description, s.description);
  again.Exit();
}

}  // namespace
