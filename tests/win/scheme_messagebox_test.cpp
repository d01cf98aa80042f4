// The real box of the scheme messages: no owner, caption "Error", the exact text, one button.
// Another thread finds it as a person would see it and presses its button.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "SchemeDocument.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "scheme_test_folder.h"

namespace {

struct SeenBox {
  std::wstring text;
  bool hasOwner = true;
  int buttons = 0;
  bool found = false;
};

HWND FindOwnBox() {
  HWND box = nullptr;
  while ((box = ::FindWindowExW(nullptr, box, L"#32770", kSchemeErrorCaption)) != nullptr) {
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
  EXPECT_EQ(seen.text, std::wstring(kTextSchemeExists));
  EXPECT_EQ(seen.text, L"\u5b58\u5728\u540c\u540d\u65b9\u6848");
  EXPECT_FALSE(seen.hasOwner);
  EXPECT_EQ(seen.buttons, 1);
}

}  // namespace
