// The real box of the scheme messages: no owner, the program's name as caption, the exact text
// of the language's table, one button, in the language's words where Windows speaks another.
// Another thread finds it as a person would see it and presses its button.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SchemeDocument.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "UiMessageBox.h"
#include "UiTexts.h"
#include "scheme_test_folder.h"

namespace {

struct SeenBox {
  std::wstring text;
  bool hasOwner = true;
  int buttons = 0;
  std::wstring firstButton;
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
    // A box is looked at once it is whole: on a loaded machine the watcher can find the window
    // before its buttons are made.
    if (!box || !::IsWindowVisible(box) || !::FindWindowExW(box, nullptr, L"Button", nullptr)) {
      continue;
    }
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
      if (++seen.buttons == 1) {
        wchar_t label[64] = {};
        ::GetWindowTextW(button, label, 64);
        seen.firstButton = label;
      }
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

// The box in each language: the system's where Windows speaks the language, else the own one,
// whose button speaks it too.
TEST(SchemeMessageBox, ExistingNameShowsTheRealBox) {
  SetSchemeErrorReporter(nullptr);
  struct Case {
    UiLanguage language;
    const wchar_t* text;
  };
  for (const Case& c :
       {Case{UiLanguage::kChinese, L"\u5b58\u5728\u540c\u540d\u65b9\u6848"},
        Case{UiLanguage::kEnglish, L"A scheme with this name already exists."},
        Case{UiLanguage::kTraditionalChinese, L"\u5df2\u6709\u540c\u540d\u7684\u65b9\u6848\u3002"},
        Case{UiLanguage::kJapanese,
             L"\u540c\u3058\u540d\u524d\u306e\u30b9\u30ad\u30fc\u30e0\u304c\u65e2\u306b\u3042\u308a"
             L"\u307e\u3059\u3002"}}) {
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
    if (NeedsOwnMessageBox(c.language, ::GetUserDefaultUILanguage())) {
      EXPECT_EQ(seen.firstButton, SchemeText(IDS_BOX_OK));
    }
  }
}

struct OwnBoxSeen {
  std::vector<std::pair<int, std::wstring>> buttons;
  int defaultId = 0;
  std::wstring text;
  bool textShowsWhole = false;
  bool stayedOnEscape = false;
  HICON icon = nullptr;
};

// Looks at the box as a person would, presses Escape, then the button `answer`.
void AnswerOwnBox(const wchar_t* caption, int answer, OwnBoxSeen& seen) {
  HWND box = nullptr;
  for (int i = 0; i < 200 && !box; ++i) {
    ::Sleep(50);
    box = ::FindWindowW(L"#32770", caption);
  }
  if (!box) return;
  for (const int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
    if (const HWND button = ::GetDlgItem(box, id)) {
      wchar_t label[64] = {};
      ::GetWindowTextW(button, label, 64);
      seen.buttons.emplace_back(id, label);
    }
  }
  seen.defaultId = LOWORD(::SendMessageW(box, DM_GETDEFID, 0, 0));
  const HWND label = ::GetDlgItem(box, 0xFFFF);
  wchar_t text[256] = {};
  ::GetWindowTextW(label, text, 256);
  seen.text = text;
  RECT shown;
  ::GetClientRect(label, &shown);
  const HDC dc = ::GetDC(label);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT needed = {0, 0, shown.right, 0};
  ::DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  seen.textShowsWhole = needed.right <= shown.right && needed.bottom <= shown.bottom;
  seen.icon = reinterpret_cast<HICON>(::SendDlgItemMessageW(box, 20, STM_GETICON, 0, 0));
  ::SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ::Sleep(100);
  seen.stayedOnEscape = ::IsWindow(box) != FALSE;
  if (seen.stayedOnEscape) ::PostMessageW(::GetDlgItem(box, answer), BM_CLICK, 0, 0);
}

// The own box of a program whose language Windows does not speak: the buttons of the type, in
// the table's words, the default one asked for, the text whole in static 0xFFFF, and Escape as
// the system's box takes it (Cancel where there is one, nothing in Yes and No).
TEST(OwnMessageBox, SpeaksTheProgramsLanguageAsTheSystemsBoxBehaves) {
  SetProcessUiLanguage({UiLanguage::kJapanese, UiLanguageSource::kCommandLine, {}});
  const std::wstring yes = SchemeText(IDS_BOX_YES), no = SchemeText(IDS_BOX_NO),
                     cancel = SchemeText(IDS_BOX_CANCEL);
  EXPECT_EQ(yes, L"\u306f\u3044(&Y)");
  struct Case {
    UINT type;
    int answer;
    std::vector<std::pair<int, std::wstring>> buttons;
    int defaultId;
    bool stays;
    int result;
  };
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, IDYES, {{IDYES, yes}, {IDNO, no}}, IDYES, true, IDYES},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO,
       {{IDCANCEL, cancel}, {IDYES, yes}, {IDNO, no}}, IDNO, false, IDCANCEL},
  };
  const std::wstring text =
      L"\u30b9\u30ad\u30fc\u30e0\u306f\u5909\u66f4\u3055\u308c\u3066\u3044\u307e\u3059\u3002"
      L"\u4fdd\u5b58\u3057\u307e\u3059\u304b? A line long enough to wrap in the box, and then "
      L"some more words after it to be sure.";
  for (const Case& c : cases) {
    OwnBoxSeen seen;
    std::thread watcher(AnswerOwnBox, L"Tavrel own box", c.answer, std::ref(seen));
    const int result = OwnMessageBox(nullptr, text.c_str(), L"Tavrel own box", c.type);
    watcher.join();
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultId, c.defaultId);
    EXPECT_EQ(seen.text, text);
    EXPECT_TRUE(seen.textShowsWhole);
    EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, IDI_QUESTION));
    EXPECT_EQ(seen.stayedOnEscape, c.stays);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
