// The windows that `TavrelScheme apps` lists: visible ones that the window manager does not
// cloak, with the window manager's answer planted through this program's import table; and the
// program that each is listed for, a packaged application's frame by its child's program.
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
#include "keys_desktop.h"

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

// The frame in which Windows shows a packaged application belongs to ApplicationFrameHost.exe;
// the listing names the program of the frame's "Windows.UI.Core.CoreWindow" child, as the
// library does for the window in front. Stand-ins: the probe program under both names, the
// child made by the second process inside the first one's frame.
TEST(AppWindows, APackagedApplicationsFrameIsListedForItsChildsProgram) {
  using namespace keys_desktop;
  TempFolder folder("apps-frame");
  ASSERT_FALSE(folder.Path().empty());
  const std::string frameExe = folder.Join("ApplicationFrameHost.exe");
  const std::string appExe = folder.Join("packaged_probe.exe");
  for (const std::string& copy : {frameExe, appExe}) {
    ASSERT_TRUE(CopyFileA("key_probe.exe", copy.c_str(), FALSE)) << copy;
  }
  Process frame, app;
  const std::string frameLog = folder.Join("frame.log"), appLog = folder.Join("app.log");
  ASSERT_TRUE(frame.Start(CommandLine({frameExe, frameLog, "--class", "ApplicationFrameWindow",
                                       "--title", "Packaged stand-in"})));
  ASSERT_GE(WaitForLine(frameLog, "ready", 15000), 0);
  const std::string ready = ReadLines(frameLog).front();
  const std::string frameWindow = ready.substr(ready.find(' ') + 1);
  ASSERT_TRUE(app.Start(CommandLine({appExe, appLog, "--child-of", frameWindow})));
  ASSERT_GE(WaitForLine(appLog, "ready", 15000), 0);

  std::vector<ToolPlatform::App> apps;
  MakeWinPlatform()->ListApps(apps);
  const auto entry = std::find_if(apps.begin(), apps.end(), [](const ToolPlatform::App& a) {
    return a.title == "Packaged stand-in";
  });
  ASSERT_NE(entry, apps.end());
  EXPECT_EQ(entry->executable, appExe) << "not " << frameExe;

  for (Process* p : {&app, &frame}) {
    if (HWND w = FindProcessWindow(p->Id(), [](HWND) { return true; })) {
      PostMessageA(w, WM_CLOSE, 0, 0);
    }
    p->WaitExit(5000);
  }
}

}  // namespace
