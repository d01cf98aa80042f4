// The library's load steps and one activation step in this process, over the real block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

// The scheme folder as StartHook sets it in the service: "Schemes" beside the library's file.
void UseServiceFolder(const std::string& folder) {
  Lib().schemeFolder.SetPath(folder + "TavrelLib.dll");
  Lib().schemeFolder.SubFolder("Schemes");
}

// Calls of this program that look at the file system.
int g_fileLooks = 0;
using AttributesFn = DWORD(WINAPI*)(LPCSTR);
AttributesFn g_attributes = nullptr;
DWORD WINAPI CountedAttributes(LPCSTR name) {
  ++g_fileLooks;
  return g_attributes(name);
}

TEST(LibraryLoad, MapsTheBlockAloneAndActivationsFollowTheIndexOfTheServicesFolder) {
  Block block;
  ASSERT_TRUE(block.Ok());
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  SharedState state = block.State();
  state.SetModulePath(temp.Path() + "TavrelLib.dll");

  {
    // Loaded into every program the shell hook enters: not even a look at the scheme folder,
    // which may be on a slow share.
    ImportPatch attributes(GetModuleHandleA(nullptr), "GetFileAttributesA",
                           reinterpret_cast<void*>(CountedAttributes));
    ASSERT_TRUE(attributes.Applied());
    g_attributes = attributes.Original<AttributesFn>();
    g_fileLooks = 0;
    LoadLibState(GetModuleHandleA(nullptr));
    EXPECT_EQ(g_fileLooks, 0);
  }
  EXPECT_TRUE(Lib().block.IsMapped());
  EXPECT_EQ(Lib().schemeFolder.Path(), "") << "the scheme folder is the service's";
  EXPECT_EQ(state.Generation(), 0) << "loading changes nothing in the block";
  EXPECT_EQ(state.ModulePath(), temp.Path() + "TavrelLib.dll");
  UseServiceFolder(temp.Path());
  EXPECT_EQ(Lib().schemeFolder.Path(), schemes);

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
  RunActivationStep(window.Get());
  EXPECT_EQ(state.Generation(), 2);
  state.Withdraw();
  RunActivationStep(window.Get());
  EXPECT_EQ(state.Generation(), 3);
  EXPECT_EQ(state.ApplicationPath(), OwnPath());
  EXPECT_EQ(state.SchemePath(), schemes + "self.kbs");
  EXPECT_TRUE(reporter.reports.empty());
  UnloadLibState();
}

// Stands in for the library in the service: the message-only window the shell hook hands
// activated windows to.
class Receiver {
 public:
  Receiver() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kActivationWindowClass;
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, kActivationWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                            nullptr, wc.hInstance, nullptr);
  }
  ~Receiver() {
    DestroyWindow(hwnd_);
    UnregisterClassA(kActivationWindowClass, GetModuleHandleA(nullptr));
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  bool Ok() const { return hwnd_ != nullptr; }
  // The windows handed over since the last call, in order.
  std::vector<HWND> Take() {
    std::vector<HWND> windows;
    MSG m;
    while (PeekMessageA(&m, hwnd_, kActivationMessage, kActivationMessage, PM_REMOVE)) {
      windows.push_back(reinterpret_cast<HWND>(m.wParam));
    }
    return windows;
  }

 private:
  HWND hwnd_ = nullptr;
};

// Calls of this program to open a file or to look at a process.
int g_fileWork = 0;
using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
CreateFileFn g_createFile = nullptr;
HANDLE WINAPI CountedCreateFile(LPCSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templateFile) {
  ++g_fileWork;
  return g_createFile(name, access, share, security, disposition, flags, templateFile);
}
using OpenProcessFn = HANDLE(WINAPI*)(DWORD, BOOL, DWORD);
OpenProcessFn g_openProcess = nullptr;
HANDLE WINAPI CountedOpenProcess(DWORD access, BOOL inherit, DWORD id) {
  ++g_fileWork;
  return g_openProcess(access, inherit, id);
}

// ShellProc runs inside whichever program was activated, on its user-interface thread: it
// hands the window to the library in the service and does nothing else there, neither file nor
// process work, and it changes nothing in the block itself (the service's loader does that).
TEST(ShellHook, HandsEachActivatedWindowToTheServiceAndDoesNoFileWork) {
  Block block;
  ASSERT_TRUE(block.Ok());
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  SharedState state = block.State();
  state.SetModulePath(temp.Path() + "TavrelLib.dll");
  LoadLibState(GetModuleHandleA(nullptr));
  UseServiceFolder(temp.Path());
  WriteScheme(schemes + "self.kbs", OwnPath());
  RecordingReporter reporter;
  RebuildSchemeIndex(Lib().schemeFolder, reporter);
  state.Withdraw();
  const std::int32_t generation = state.Generation();

  Receiver receiver;
  ASSERT_TRUE(receiver.Ok());
  Window window;
  const WPARAM w = reinterpret_cast<WPARAM>(window.Get());
  HMODULE self = GetModuleHandleA(nullptr);
  {
    ImportPatch file(self, "CreateFileA", reinterpret_cast<void*>(CountedCreateFile));
    ImportPatch process(self, "OpenProcess", reinterpret_cast<void*>(CountedOpenProcess));
    ASSERT_TRUE(file.Applied());
    ASSERT_TRUE(process.Applied());
    g_createFile = file.Original<CreateFileFn>();
    g_openProcess = process.Original<OpenProcessFn>();
    g_fileWork = 0;
    g_snapshots = 0;
    ImportPatch snapshot(self, "CreateToolhelp32Snapshot", reinterpret_cast<void*>(CountedSnapshot));
    g_snapshot = snapshot.Original<SnapshotFn>();
    // The same activation with the high bit, as Windows reports some: handed over alike.
    EXPECT_EQ(ShellProc(HSHELL_WINDOWACTIVATED, w, 0), 0);
    EXPECT_EQ(ShellProc(HSHELL_RUDEAPPACTIVATED, w, 0), 0);
    EXPECT_EQ(ShellProc(HSHELL_WINDOWACTIVATED, 0, 0), 0);  // no window: nothing to hand over
    // Other codes and negative codes hand nothing over.
    for (int code : {HSHELL_WINDOWCREATED, HSHELL_WINDOWDESTROYED, HSHELL_REDRAW, -1, -5}) {
      EXPECT_EQ(ShellProc(code, w, 0), 0) << code;
    }
    EXPECT_EQ(g_fileWork, 0) << "a file opened or a process looked at inside the host";
    EXPECT_EQ(g_snapshots, 0);
  }
  EXPECT_EQ(receiver.Take(), (std::vector<HWND>{window.Get(), window.Get()}));
  EXPECT_EQ(state.Generation(), generation) << "the block is the service's loader's to change";
  EXPECT_TRUE(reporter.reports.empty());
  UnloadLibState();
}

// No window (0) and a window already gone have no program: the step publishes nothing for
// them, least of all the scheme of the program that runs it.
TEST(LibraryLoad, AWindowOfZeroOrOneAlreadyGoneIsUnknownNeverTheCallingProgram) {
  Block block;
  ASSERT_TRUE(block.Ok());
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  SharedState state = block.State();
  state.SetModulePath(temp.Path() + "TavrelLib.dll");
  LoadLibState(GetModuleHandleA(nullptr));
  UseServiceFolder(temp.Path());
  WriteScheme(schemes + "self.kbs", OwnPath());
  RecordingReporter reporter;
  RebuildSchemeIndex(Lib().schemeFolder, reporter);
  char resolved[kSharedFieldSize] = "";
  EXPECT_FALSE(ResolveExecutable(0, resolved)) << resolved;

  HWND gone = nullptr;
  {
    Window window;
    gone = window.Get();
    ASSERT_NE(gone, nullptr);
  }
  for (HWND unknown : {static_cast<HWND>(nullptr), gone}) {
    state.Publish("C:\\Other\\other.exe", schemes + "other.kbs");
    EXPECT_FALSE(RunActivationStep(unknown, true));
    EXPECT_LT(state.Generation(), 0) << "withdrawn";
    EXPECT_EQ(state.ApplicationPath(), "");
    EXPECT_EQ(state.SchemePath(), "");
  }
  Window live;
  EXPECT_TRUE(RunActivationStep(live.Get(), true));
  EXPECT_GT(state.Generation(), 0);
  EXPECT_EQ(state.ApplicationPath(), OwnPath()) << "this program has a scheme";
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
