// The library's load steps and one activation step in this process, over the real block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AppTracking.h"
// After windows.h:
#include <tlhelp32.h>
#include "LibState.h"
#include "SharedState.h"
#include "TavrelLib.h"
#include "import_patch.h"
#include "shared_block.h"
#include "tracking_fixture.h"

namespace tracking {
namespace {

std::string OwnPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// A plain top-level window of this process.
class Window {
 public:
  Window() {
    hwnd_ = CreateWindowExA(0, "STATIC", "tracking", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~Window() { DestroyWindow(hwnd_); }
  HWND Get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

TEST(ResolveExecutable, BothWaysNameThisProgramAndAMissingProcessHasNone) {
  char fromSnapshot[kSharedFieldSize] = "", fromImage[kSharedFieldSize] = "",
       resolved[kSharedFieldSize] = "";
  ASSERT_TRUE(ExecutableFromSnapshot(GetCurrentProcessId(), fromSnapshot));
  ASSERT_TRUE(ExecutableFromImageName(GetCurrentProcessId(), fromImage));
  ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), resolved));
  EXPECT_STREQ(fromSnapshot, OwnPath().c_str());
  EXPECT_EQ(lstrcmpiA(fromImage, OwnPath().c_str()), 0) << fromImage;
  EXPECT_STREQ(resolved, fromSnapshot);

  const DWORD noProcess = 0x7FFFFFF0;
  EXPECT_FALSE(ExecutableFromSnapshot(noProcess, resolved));
  EXPECT_FALSE(ExecutableFromImageName(noProcess, resolved));
  EXPECT_FALSE(ResolveExecutable(noProcess, resolved));
}

int g_snapshots = 0;
using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
SnapshotFn g_snapshot = nullptr;  // the real one; calling it by name would come back here
HANDLE WINAPI CountedSnapshot(DWORD flags, DWORD processId) {
  ++g_snapshots;
  return g_snapshot(flags, processId);
}
BOOL WINAPI NoImageName(HANDLE, DWORD, LPSTR, PDWORD size) {
  *size = 0;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST(ResolveExecutable, TheImageNameIsAskedFirstAndTheSnapshotOnlyWhenItFails) {
  HMODULE self = GetModuleHandleA(nullptr);
  ImportPatch counted(self, "CreateToolhelp32Snapshot", reinterpret_cast<void*>(CountedSnapshot));
  ASSERT_TRUE(counted.Applied());
  g_snapshot = counted.Original<SnapshotFn>();
  g_snapshots = 0;
  char resolved[kSharedFieldSize] = "";
  ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), resolved));
  EXPECT_EQ(g_snapshots, 0) << "a snapshot although the image name was known";
  {
    ImportPatch refused(self, "QueryFullProcessImageNameA", reinterpret_cast<void*>(NoImageName));
    ASSERT_TRUE(refused.Applied());
    char fallback[kSharedFieldSize] = "";
    ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), fallback));
    EXPECT_EQ(g_snapshots, 1);
    EXPECT_STREQ(fallback, resolved) << "both ways give the same path";
  }
  EXPECT_STREQ(resolved, OwnPath().c_str());
}

TEST(ResolveExecutable, AProcessWhoseModulesCannotBeReadIsNamedByItsImage) {
  // A process created suspended has not loaded its modules yet: no module entry to read.
  const std::string probe = OwnPath().substr(0, OwnPath().rfind('\\') + 1) + "tracking_probe.exe";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string commandLine = "\"" + probe + "\"";
  ASSERT_TRUE(CreateProcessA(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                             CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  char fromSnapshot[kSharedFieldSize] = "", fromImage[kSharedFieldSize] = "",
       resolved[kSharedFieldSize] = "";
  const bool snapshot = ExecutableFromSnapshot(pi.dwProcessId, fromSnapshot);
  const bool image = ExecutableFromImageName(pi.dwProcessId, fromImage);
  const bool any = ResolveExecutable(pi.dwProcessId, resolved);
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_FALSE(snapshot) << "the module snapshot of a suspended process is expected to fail";
  ASSERT_TRUE(image);
  EXPECT_EQ(lstrcmpiA(fromImage, probe.c_str()), 0) << fromImage;
  ASSERT_TRUE(any);
  EXPECT_STREQ(resolved, fromImage);
}

// A program started by its short (8.3) path can be reported so by Windows (Wine answers the
// long form anyway, so the answer is modelled): it is named in long form, the form in which
// schemes and the index name it.
std::string g_imageName;
BOOL WINAPI ShortImageName(HANDLE, DWORD, LPSTR name, PDWORD size) {
  if (g_imageName.size() >= *size) return FALSE;
  std::memcpy(name, g_imageName.c_str(), g_imageName.size() + 1);
  *size = static_cast<DWORD>(g_imageName.size());
  return TRUE;
}

TEST(ResolveExecutable, AProgramReportedByItsShortPathIsNamedInLongForm) {
  TempFolder temp;
  const std::string folder = temp.Path() + "Long Folder Name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string program = folder + "\\Probe With Spaces.exe";
  WriteBytes(program, {'M', 'Z'});
  char shortPath[MAX_PATH];
  const DWORD n = GetShortPathNameA(program.c_str(), shortPath, sizeof shortPath);
  if (n == 0 || n >= sizeof shortPath || program == shortPath) {
    GTEST_SKIP() << "no short names on this file system";
  }
  ImportPatch patch(GetModuleHandleW(nullptr), "QueryFullProcessImageNameA",
                    reinterpret_cast<void*>(&ShortImageName));
  ASSERT_TRUE(patch.Applied());
  g_imageName = shortPath;
  char resolved[kSharedFieldSize] = "";
  ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), resolved));
  EXPECT_EQ(lstrcmpiA(resolved, program.c_str()), 0) << resolved << " reported as " << shortPath;
  // A path without a short name is passed on as it came.
  g_imageName = "C:\\Tools\\Missing.exe";
  ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), resolved));
  EXPECT_STREQ(resolved, "C:\\Tools\\Missing.exe");
}

TEST(LibraryLoad, TakesTheSchemeFolderFromTheBlockAndActivationsFollowTheIndex) {
  Block block;
  ASSERT_TRUE(block.Ok());
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  SharedState state = block.State();
  state.SetModulePath(temp.Path() + "TavrelLib.dll");

  LoadLibState(GetModuleHandleA(nullptr));
  EXPECT_TRUE(Lib().block.IsMapped());
  EXPECT_EQ(Lib().schemeFolder.Path(), schemes);
  EXPECT_EQ(state.Generation(), 0) << "loading changes nothing in the block";
  EXPECT_EQ(state.ModulePath(), temp.Path() + "TavrelLib.dll");

  // Another application's scheme is published.
  WriteScheme(schemes + "other.kbs", "C:\\Other\\other.exe");
  state.Publish("C:\\Other\\other.exe", schemes + "other.kbs");

  Window window;
  ASSERT_NE(window.Get(), nullptr);
  RecordingReporter reporter;
  RebuildSchemeIndex(Lib().schemeFolder, reporter);
  RunActivationStep(window.Get());
  EXPECT_EQ(state.Generation(), -1) << "this program has no scheme: withdrawn";
  EXPECT_EQ(state.ApplicationPath(), "");

  WriteScheme(schemes + "self.kbs", OwnPath());
  RebuildSchemeIndex(Lib().schemeFolder, reporter);
  EXPECT_EQ(ShellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(window.Get()), 0), 0);
  EXPECT_EQ(state.Generation(), 2);
  // The same activation with the high bit, as Windows reports some: looked at alike.
  state.Withdraw();
  EXPECT_EQ(ShellProc(HSHELL_RUDEAPPACTIVATED, reinterpret_cast<WPARAM>(window.Get()), 0), 0);
  EXPECT_EQ(state.Generation(), 3);
  EXPECT_EQ(state.ApplicationPath(), OwnPath());
  EXPECT_EQ(state.SchemePath(), schemes + "self.kbs");

  // Other codes and negative codes leave the block alone, even after the index changed.
  DeleteFileA((schemes + "self.kbs").c_str());
  RebuildSchemeIndex(Lib().schemeFolder, reporter);
  state.Withdraw();
  for (int code : {HSHELL_WINDOWCREATED, HSHELL_WINDOWDESTROYED, HSHELL_REDRAW, -1, -5}) {
    EXPECT_EQ(ShellProc(code, reinterpret_cast<WPARAM>(window.Get()), 0), 0) << code;
    EXPECT_EQ(state.Generation(), -3) << code;
  }
  EXPECT_TRUE(reporter.reports.empty());

  UnloadLibState();
}

TEST(LibraryLoad, WithoutABlockNothingIsReadOrWritten) {
  // A different object already bears the block's name: the mapping cannot be made.
  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kSharedStateName);
  if (GetLastError() == ERROR_INVALID_HANDLE || squatter == nullptr) {
    if (squatter) CloseHandle(squatter);
    GTEST_SKIP() << "the block exists in another process of this desktop";
  }
  LoadLibState(GetModuleHandleA(nullptr));
  EXPECT_FALSE(Lib().block.IsMapped());
  EXPECT_FALSE(Lib().block.State().HasBlock());
  EXPECT_EQ(Lib().schemeFolder.Path(), "");
  Window window;
  EXPECT_EQ(ShellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(window.Get()), 0), 0);
  RunActivationStep(window.Get());
  EXPECT_EQ(ShellProc(-1, 0, 0), 0);
  UnloadLibState();
  CloseHandle(squatter);
}

}  // namespace
}  // namespace tracking
