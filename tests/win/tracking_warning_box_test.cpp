// The library's rebuild shows its failures in boxes captioned "Tavrel", one per failed step.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SchemeIndex.h"
#include "import_patch.h"
#include "tracking_fixture.h"

namespace tracking {
namespace {

struct Rebuild {
  FolderPath folder;
  HWND owner = reinterpret_cast<HWND>(-1);
};

DWORD WINAPI RunRebuild(void* arg) {
  auto* rebuild = static_cast<Rebuild*>(arg);
  rebuild->owner = GetActiveWindow();
  WarningBoxReporter reporter;
  RebuildSchemeIndex(rebuild->folder, reporter);
  return 0;
}

struct FoundBox {
  DWORD thread;
  HWND box = nullptr;
};

BOOL CALLBACK FindBoxOfThread(HWND window, LPARAM arg) {
  auto* found = reinterpret_cast<FoundBox*>(arg);
  char cls[32] = "", caption[32] = "";
  GetClassNameA(window, cls, sizeof cls);
  GetWindowTextA(window, caption, sizeof caption);
  if (GetWindowThreadProcessId(window, nullptr) == found->thread && std::string(cls) == "#32770" &&
      std::string(caption) == "Tavrel" && IsWindowVisible(window)) {
    found->box = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForBox(DWORD thread, HANDLE threadHandle, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    FoundBox found{thread};
    EnumWindows(FindBoxOfThread, reinterpret_cast<LPARAM>(&found));
    if (found.box) return found.box;
    if (WaitForSingleObject(threadHandle, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

UINT WINAPI NoTempName(LPCSTR, LPCSTR, UINT, LPSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

TEST(WarningBoxes, OneBoxPerFailedStep) {
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  WriteScheme(schemes + "a.kbs", "C:\\a.exe");
  WriteBytes(schemes + kSchemeIndexName, {0});
  struct Case {
    const char* what;
    bool holdIndex;  // else no temporary file can be made
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"the new index cannot be created: it is not written either", false,
       {"file open error!", "file write error!", "file write error!"}},
      {"the old index cannot be replaced", true, {"file open error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FileLock> holder;
    std::optional<ImportPatch> noTemp;
    if (c.holdIndex) {
      holder.emplace(schemes + kSchemeIndexName);
      ASSERT_TRUE(holder->Held());
    } else {
      noTemp.emplace(GetModuleHandleA(nullptr), "GetTempFileNameA",
                     reinterpret_cast<void*>(NoTempName));
      ASSERT_TRUE(noTemp->Applied());
    }

    Rebuild rebuild{Folder(schemes)};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunRebuild, &rebuild, 0, &threadId);
    ASSERT_NE(thread, nullptr);

    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
      HWND box = WaitForBox(threadId, thread, 15000);
      if (!box) break;
      char text[64] = "";
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      texts.push_back(text);
      EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "owned by the thread's active window: none";
      HWND button = FindWindowExA(box, nullptr, "Button", nullptr);
      ASSERT_NE(button, nullptr);
      PostMessageA(button, BM_CLICK, 0, 0);
      // The next box may only be looked for once this one is gone.
      for (int w = 0; w < 100 && IsWindow(box); ++w) Sleep(50);
    }
    // Never leave the thread in a modal box: close whatever is still up.
    for (int tries = 0; WaitForSingleObject(thread, 100) == WAIT_TIMEOUT && tries < 100; ++tries) {
      FoundBox left{threadId};
      EnumWindows(FindBoxOfThread, reinterpret_cast<LPARAM>(&left));
      if (left.box) PostMessageA(left.box, WM_CLOSE, 0, 0);
    }
    ASSERT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the rebuild did not end";
    CloseHandle(thread);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(rebuild.owner, nullptr);
  }
}

}  // namespace
}  // namespace tracking
