// The windows that `TavrelScheme apps` lists: visible ones that the window manager does not
// cloak, with the window manager's answer planted through this program's import table.
#include <windows.h>

#include <dwmapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppWindows.h"
#include "ToolWin.h"
#include "import_patch.h"

namespace {

std::map<HWND, HRESULT> g_results;  // what the window manager answers per window
std::map<HWND, DWORD> g_cloaked;

HRESULT WINAPI FakeAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
  if (attribute != 14 /* DWMWA_CLOAKED */ || size != sizeof(DWORD)) return E_INVALIDARG;
  const HRESULT result = g_results.count(window) ? g_results[window] : S_OK;
  if (SUCCEEDED(result)) *static_cast<DWORD*>(value) = g_cloaked[window];
  return result;
}

// Shown without being activated: the desktop tests that run meanwhile keep their foreground.
HWND MakeWindow(bool visible, const wchar_t* title = L"apps probe") {
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", title,
                                WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window && visible) ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

TEST(AppWindows, VisibleAndNotCloaked) {
  ImportPatch patch(GetModuleHandleW(nullptr), "DwmGetWindowAttribute",
                    reinterpret_cast<void*>(FakeAttribute));
  ASSERT_TRUE(patch.Applied());
  struct Case {
    const char* what;
    bool visible;
    HRESULT answer;
    DWORD cloaked;
    bool shown;
  };
  const Case cases[] = {
      {"visible, not cloaked", true, S_OK, 0, true},
      {"cloaked by its application (a suspended packaged app)", true, S_OK, 1, false},
      {"cloaked by the shell", true, S_OK, 2, false},
      {"cloaked through its owner", true, S_OK, 4, false},
      {"Windows 7: the attribute is refused", true, E_INVALIDARG, 0, true},
      {"no window manager answer", true, E_FAIL, 0, true},
      {"hidden", false, S_OK, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = MakeWindow(c.visible);
    ASSERT_NE(window, nullptr);
    g_results[window] = c.answer;
    g_cloaked[window] = c.cloaked;
    EXPECT_EQ(IsShownWindow(window), c.shown);
    DestroyWindow(window);
  }
}

// The listing itself asks the window manager: a suspended packaged application's cloaked
// window is not offered as an application to pick.
TEST(AppWindows, TheListingLeavesOutCloakedWindows) {
  ImportPatch patch(GetModuleHandleW(nullptr), "DwmGetWindowAttribute",
                    reinterpret_cast<void*>(FakeAttribute));
  ASSERT_TRUE(patch.Applied());
  HWND shown = MakeWindow(true, L"apps probe shown");
  HWND cloaked = MakeWindow(true, L"apps probe cloaked");
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(cloaked, nullptr);
  g_cloaked[cloaked] = 1;
  std::vector<ToolPlatform::App> apps;
  MakeWinPlatform()->ListApps(apps);
  const auto listed = [&](const std::string& title) {
    return std::any_of(apps.begin(), apps.end(),
                       [&](const ToolPlatform::App& app) { return app.title == title; });
  };
  EXPECT_TRUE(listed("apps probe shown"));
  EXPECT_FALSE(listed("apps probe cloaked"));
  DestroyWindow(cloaked);
  DestroyWindow(shown);
}

}  // namespace
