// The real box of the scheme messages: no owner, caption "错误" ("Error"), the exact text of the
// language's table, one button. Another thread finds it as a person would see it and presses its
// button.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "SchemeDocument.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "UiTexts.h"
#include "scheme_test_folder.h"

namespace {

struct SeenBox {
  std::wstring text;
  bool hasOwner = true;
  int buttons = 0;
  HICON icon = nullptr;
  bool found = false;
};

HWND FindOwnBox() {
  HWND box = nullptr;
  const std::wstring caption = SchemeText(IDS_PROGRAM_NAME);
  while ((box = ::FindWindowExW(nullptr, box, L"#32770", caption.c_str())) != nullptr) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(box, &pid);
    if (pid == ::GetCurrentProcessId()) return box;
  }
  return nullptr;
}

void WatchAndClose(SeenBox& seen) {
  for (int i = 0; i < 200 && !seen.found; ++i) {
    ::Sleep(50);
    HWND box = FindOwnBox();
    if (!box) continue;
    wchar_t text[256] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 256);
    seen.text = text;
    seen.hasOwner = ::GetWindow(box, GW_OWNER) != nullptr;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
      }
    }
    HWND button = nullptr;
    HWND last = nullptr;
    while ((button = ::FindWindowExW(box, button, L"Button", nullptr)) != nullptr) {
      ++seen.buttons;
      last = button;
    }
    seen.found = true;
    if (last) {
      ::PostMessageW(last, BM_CLICK, 0, 0);
    } else {
      ::PostMessageW(box, WM_CLOSE, 0, 0);
    }
  }
}

TEST(SchemeMessageBox, ExistingNameShowsTheRealBox) {
  SetSchemeErrorReporter(nullptr);
  struct Case {
    UiLanguage language;
    const wchar_t* text;
  };
  for (const Case& c : {Case{UiLanguage::kChinese, L"\u5b58\u5728\u540c\u540d\u65b9\u6848"},
                        Case{UiLanguage::kEnglish, L"A scheme with this name already exists."}}) {
    SCOPED_TRACE(UiLanguageTag(c.language));
    SetProcessUiLanguage({c.language, UiLanguageSource::kCommandLine, {}});
    TestFolder t;
    t.WriteFile("s.kbs", EncodeSchemeBytes("", {}));
    FolderPath folder;
    folder.SetPath(t.Path());
    SchemeStore store(folder);

    SeenBox seen;
    std::thread watcher(WatchAndClose, std::ref(seen));
    const bool created = store.CreateScheme("s.kbs");
    watcher.join();

    EXPECT_FALSE(created);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, SchemeText(IDS_SCHEME_EXISTS));
    EXPECT_EQ(seen.text, c.text);
    EXPECT_FALSE(seen.hasOwner);
    EXPECT_EQ(seen.buttons, 1);
    // A name already taken stops the command; it is no failure.
    EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, IDI_WARNING));
  }
}

}  // namespace
