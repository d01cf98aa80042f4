// StartHook, EndHook and GetHookStatus of a private copy of TavrelLib.dll, whose scheme folder
// is the "Schemes" folder beside the copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "FileError.h"
#include "HookWatchdog.h"
#include "SchemeDocument.h"
#include "SchemeIndex.h"
#include "SharedState.h"
#include "import_patch.h"
#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

// GetProcAddress's result as the function it is.
template <class F>
F Export(HMODULE lib, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

class HookControl : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    libPath_ = folder_.Join("TavrelLib.dll");
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), libPath_.c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA(folder_.Join("Schemes").c_str(), nullptr));
    ASSERT_TRUE(WriteScheme(folder_.Join("Schemes\\a.kbs"), "C:\\a.exe",
                            {{PackChord({'B', kModCtrl}), {PackChord({0x24, 0})}, ""}}));
    lib_ = LoadLibraryA(libPath_.c_str());
    ASSERT_NE(lib_, nullptr);
    start_ = Export<void (*)()>(lib_, "StartHook");
    end_ = Export<void (*)()>(lib_, "EndHook");
    status_ = Export<int (*)()>(lib_, "GetHookStatus");
    ASSERT_TRUE(start_ && end_ && status_);
    // The library holds the block open; this is a second view of it.
    mapping_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSharedStateName);
    ASSERT_NE(mapping_, nullptr);
    view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view_, nullptr);
  }

  void TearDown() override {
    if (end_) end_();
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (lib_) FreeLibrary(lib_);
  }

  bool IndexExists() const {
    return GetFileAttributesA(folder_.Join("Schemes\\Schemes.lst").c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }
  SharedState State() const { return SharedState(view_); }
  // A scheme for this very program: F7 types F9.
  bool MapF7ToF9ForThisProgram() {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
    return WriteScheme(folder_.Join("Schemes\\self.kbs"), self,
                       {{PackChord({VK_F7, 0}), {PackChord({VK_F9, 0})}, ""}});
  }

  using Proc = LRESULT(CALLBACK*)(int, WPARAM, LPARAM);
  // A physical press of vk through the library's keyboard hook procedure: true when consumed.
  // Its release follows, so no key stays down.
  bool Press(Proc proc, std::uint16_t vk) {
    KBDLLHOOKSTRUCT event = {};
    event.vkCode = vk;
    const bool consumed = proc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event)) == 1;
    event.flags = LLKHF_UP;
    proc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&event));
    return consumed;
  }

  TempFolder folder_{"keys-hooks"};
  std::string libPath_;
  HMODULE lib_ = nullptr;
  void (*start_)() = nullptr;
  void (*end_)() = nullptr;
  int (*status_)() = nullptr;
  HANDLE mapping_ = nullptr;
  std::uint8_t* view_ = nullptr;
};

TEST_F(HookControl, StartTwiceRebuildsTheIndexOnce) {
  EXPECT_EQ(status_(), 0);
  start_();
  EXPECT_EQ(status_(), 1);
  ASSERT_TRUE(IndexExists());
  EXPECT_EQ(State().ModulePath(), libPath_);
  ASSERT_TRUE(DeleteFileA(folder_.Join("Schemes\\Schemes.lst").c_str()));
  start_();  // running: nothing happens
  EXPECT_EQ(status_(), 1);
  EXPECT_FALSE(IndexExists());
  // A stop and a start rebuild it from the folder again.
  end_();
  EXPECT_EQ(status_(), 0);
  start_();
  EXPECT_EQ(status_(), 1);
  EXPECT_TRUE(IndexExists());
}

TEST_F(HookControl, EndWhileStoppedDoesNothing) {
  end_();
  EXPECT_EQ(status_(), 0);
  EXPECT_FALSE(IndexExists());
  start_();
  end_();
  end_();
  EXPECT_EQ(status_(), 0);
  start_();  // still startable after a double stop
  EXPECT_EQ(status_(), 1);
}

TEST_F(HookControl, PublishedSchemeSurvivesStopAndStart) {
  start_();
  State().Publish("C:\\a.exe", folder_.Join("Schemes\\a.kbs"));
  const std::int32_t generation = State().Generation();
  ASSERT_GT(generation, 0);
  end_();
  start_();
  EXPECT_EQ(State().Generation(), generation);
  EXPECT_EQ(State().ApplicationPath(), "C:\\a.exe");
  EXPECT_EQ(State().SchemePath(), folder_.Join("Schemes\\a.kbs"));
  State().Withdraw();
  end_();
  start_();
  EXPECT_EQ(State().Generation(), -generation);
  EXPECT_EQ(State().ApplicationPath(), "");
}

// A window of this program in front, with F2 mapped for this program: an injected F2 must pass
// although the same key, not injected, is replayed.
TEST_F(HookControl, KeyboardProcPassesWhatItMustNotTranslate) {
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  ASSERT_NE(proc, nullptr);
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  ASSERT_TRUE(WriteScheme(folder_.Join("Schemes\\self.kbs"), self,
                          {{PackChord({VK_F2, 0}), {PackChord({VK_F11, 0})}, ""}}));
  HWND window = CreateWindowA("STATIC", "hook control", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                              200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const DWORD begin = GetTickCount();
  while (GetForegroundWindow() != window && GetTickCount() - begin < 10000) {
    SetForegroundWindow(window);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(20);
  }
  ASSERT_EQ(GetForegroundWindow(), window) << "the test window did not come to the front";
  start_();

  KBDLLHOOKSTRUCT event = {};
  event.vkCode = VK_F2;
  event.flags = LLKHF_INJECTED;
  EXPECT_EQ(proc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event)), 0) << "injected";
  EXPECT_EQ(proc(-1, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event)), 0) << "negative code";
  EXPECT_EQ(proc(HC_ACTION, WM_KEYDOWN, 0), 0);  // no record: passed, not read
  event.flags = 0;
  EXPECT_EQ(proc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event)), 1)
      << "F2 is mapped: not injected, it is replayed";
  event.flags = LLKHF_UP;
  EXPECT_EQ(proc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&event)), 0) << "the release";
  DestroyWindow(window);
}

// A top-level window of this program, brought to the front.
class FrontWindow {
 public:
  FrontWindow() {
    window_ = CreateWindowExA(0, "STATIC", "keys-hooks", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              120, 80, nullptr, nullptr, nullptr, nullptr);
  }
  ~FrontWindow() { DestroyWindow(window_); }
  bool BringToFront() const {
    for (int i = 0; i < 100 && GetForegroundWindow() != window_; ++i) {
      SetForegroundWindow(window_);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (GetForegroundWindow() != window_) Sleep(20);
    }
    return GetForegroundWindow() == window_;
  }

 private:
  HWND window_ = nullptr;
};

TEST_F(HookControl, ShellHooksAfterOursStillSeeEveryCode) {
  // Installed first, so the library's hook, installed later, is called before it.
  HMODULE watch = LoadLibraryA("shell_watch.dll");
  ASSERT_NE(watch, nullptr);
  auto watchStart = Export<BOOL (*)()>(watch, "WatchStart");
  auto watchStop = Export<void (*)()>(watch, "WatchStop");
  auto created = Export<LONG (*)()>(watch, "WatchCreated");
  ASSERT_TRUE(watchStart && watchStop && created);
  ASSERT_TRUE(watchStart());
  // Shows what Wine delivers: a top-level window of this thread is reported as created.
  auto createAndWait = [&](const char* what) {
    const LONG before = created();
    HWND window = CreateWindowExA(0, "STATIC", what, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 80, 60,
                                  nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    MSG m;
    for (int i = 0; i < 250 && created() == before; ++i) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(20);
    }
    DestroyWindow(window);
    return created() > before;
  };
  EXPECT_TRUE(createAndWait("alone")) << "the watching hook saw no window created";
  start_();
  ASSERT_EQ(status_(), 1);
  EXPECT_TRUE(createAndWait("after ours")) << "the library's shell hook did not pass it on";
  end_();
  watchStop();
  FreeLibrary(watch);
}

// Stands in for the service window: records the notifications and whether they came while the
// keyboard hook procedure was still running.
bool g_insideHook = false;
std::vector<std::pair<UINT, bool>> g_notes;
std::vector<std::pair<WPARAM, LPARAM>> g_cuts;  // each "replay went in only in part"
std::vector<UINT> g_pauseNotes;  // each "remapping paused" and "resumed"
LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 6 || message == WM_USER + 7) {
    g_pauseNotes.push_back(message);
    return 0;
  }
  if (message == WM_USER + 1 || message == WM_USER + 2) {
    g_notes.push_back({message, g_insideHook});
    return 0;
  }
  if (message == WM_USER + 5) {
    g_cuts.push_back({wParam, lParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The service window of this process, as far as the library can tell: a window of its class.
class StandInService {
 public:
  explicit StandInService(WNDPROC proc = StandInProc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TavrelService";
    if (RegisterClassA(&wc) == 0) return;
    window_ = CreateWindowExA(0, "TavrelService", nullptr, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
  }
  ~StandInService() {
    if (window_) DestroyWindow(window_);
    UnregisterClassA("TavrelService", GetModuleHandleA(nullptr));
  }
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// A low-level hook installed before the library's, so called after it: the extra information of
// every synthesized event that reaches it.
HHOOK g_recorder = nullptr;
std::vector<ULONG_PTR> g_injectedMarks;
LRESULT CALLBACK RecorderProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (code == HC_ACTION && (event->flags & LLKHF_INJECTED))
    g_injectedMarks.push_back(event->dwExtraInfo);
  return CallNextHookEx(g_recorder, code, wParam, lParam);
}

TEST_F(HookControl, NotificationsArriveAfterTheHookReturned) {
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  ASSERT_NE(proc, nullptr);
  ASSERT_TRUE(MapF7ToF9ForThisProgram());
  StandInService service;
  ASSERT_NE(service.Window(), nullptr);
  FrontWindow front;
  ASSERT_TRUE(front.BringToFront());
  g_recorder = SetWindowsHookExA(WH_KEYBOARD_LL, RecorderProc, GetModuleHandleA(nullptr), 0);
  ASSERT_NE(g_recorder, nullptr);
  g_injectedMarks.clear();
  start_();
  g_notes.clear();
  KBDLLHOOKSTRUCT event = {};
  event.vkCode = VK_F7;
  g_insideHook = true;
  const LRESULT pressed = proc(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&event));
  event.flags = LLKHF_UP;
  proc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&event));
  g_insideHook = false;
  EXPECT_EQ(pressed, 1);
  MSG m;
  for (int i = 0; i < 250 && g_notes.size() < 2; ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (g_notes.size() < 2) Sleep(20);
  }
  // The service's handler calls into Explorer: the hook must not wait for it.
  EXPECT_EQ(g_notes,
            (std::vector<std::pair<UINT, bool>>{{WM_USER + 1, false}, {WM_USER + 2, false}}));
  // The replay's F9 press and release come back marked as the library's own ("TAVR").
  EXPECT_EQ(g_injectedMarks, (std::vector<ULONG_PTR>{0x54415652, 0x54415652}));
  UnhookWindowsHookEx(g_recorder);
  end_();
}

// Two keyboard layouts that give every key a different scan code: the front window's thread
// has one, every other thread the other.
const HKL kFrontLayout = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0x04090409));
const HKL kOwnLayout = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0x08040804));
DWORD g_frontThread = 0;
std::vector<INPUT> g_sent;

WORD ScanIn(HKL layout, UINT vk) {
  return static_cast<WORD>((layout == kFrontLayout ? 0x100 : 0x200) | vk);
}
HKL WINAPI FakeGetKeyboardLayout(DWORD thread) {
  return thread != 0 && thread == g_frontThread ? kFrontLayout : kOwnLayout;
}
UINT WINAPI FakeMapVirtualKeyExA(UINT code, UINT type, HKL layout) {
  return type == MAPVK_VK_TO_VSC ? ScanIn(layout, code) : 0;
}
UINT WINAPI FakeMapVirtualKeyA(UINT code, UINT type) {
  return FakeMapVirtualKeyExA(code, type, FakeGetKeyboardLayout(GetCurrentThreadId()));
}
UINT WINAPI RecordSendInput(UINT count, INPUT* inputs, int) {
  g_sent.insert(g_sent.end(), inputs, inputs + count);
  return count;
}

// A window of this program on a thread of its own, which pumps its messages until the end.
class OtherThreadWindow {
 public:
  OtherThreadWindow() {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, &threadId_);
    if (thread_) WaitForSingleObject(ready_, INFINITE);
  }
  ~OtherThreadWindow() {
    if (thread_) {
      PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    CloseHandle(ready_);
  }
  OtherThreadWindow(const OtherThreadWindow&) = delete;
  OtherThreadWindow& operator=(const OtherThreadWindow&) = delete;
  HWND Window() const { return window_; }
  DWORD ThreadId() const { return threadId_; }
  bool BringToFront() const {
    for (int i = 0; i < 250 && GetForegroundWindow() != window_; ++i) {
      SetForegroundWindow(window_);
      if (GetForegroundWindow() != window_) Sleep(20);
    }
    return GetForegroundWindow() == window_;
  }

 private:
  static DWORD WINAPI Main(void* parameter) {
    auto* self = static_cast<OtherThreadWindow*>(parameter);
    self->window_ = CreateWindowExA(0, "STATIC", "other thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    SetEvent(self->ready_);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(self->window_);
    return 0;
  }

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
};

// The replay's keys carry the scan codes of the layout of the window in front, not those of
// the thread that replays (a user who types into a window with another layout than the hook's).
TEST_F(HookControl, ReplayTakesScanCodesFromTheFrontWindowsLayout) {
  // The start of NotificationsArriveAfterTheHookReturned (the hook and F7 to F9 for this
  // program), spelled out so that each test reads from its own first line.
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  ASSERT_NE(proc, nullptr);
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  ASSERT_TRUE(WriteScheme(folder_.Join("Schemes\\self.kbs"), self,
                          {{PackChord({VK_F7, 0}), {PackChord({VK_F9, 0})}, ""}}));
  OtherThreadWindow front;
  ASSERT_NE(front.Window(), nullptr);
  ASSERT_TRUE(front.BringToFront());
  g_frontThread = front.ThreadId();
  ASSERT_NE(g_frontThread, GetCurrentThreadId());
  ImportPatch layout(lib_, "GetKeyboardLayout", reinterpret_cast<void*>(FakeGetKeyboardLayout));
  ImportPatch mapEx(lib_, "MapVirtualKeyExA", reinterpret_cast<void*>(FakeMapVirtualKeyExA));
  ImportPatch map(lib_, "MapVirtualKeyA", reinterpret_cast<void*>(FakeMapVirtualKeyA));
  ImportPatch send(lib_, "SendInput", reinterpret_cast<void*>(RecordSendInput));
  ASSERT_TRUE(send.Applied());
  ASSERT_TRUE(mapEx.Applied() || map.Applied()) << "the library maps no key to a scan code";
  g_sent.clear();
  start_();
  ASSERT_EQ(status_(), 1);
  EXPECT_TRUE(Press(proc, VK_F7));
  end_();
  std::vector<std::pair<WORD, WORD>> keys;  // virtual key, scan code
  for (const INPUT& input : g_sent) keys.push_back({input.ki.wVk, input.ki.wScan});
  const WORD scan = ScanIn(kFrontLayout, VK_F9);
  EXPECT_EQ(keys, (std::vector<std::pair<WORD, WORD>>{{VK_F9, scan}, {VK_F9, scan}}));
}

// The service's word (PauseRemapping) goes to the hook thread and comes back as the chord's does;
// the chord of SetPauseChord is in force from the next start, and every start is unpaused.
TEST_F(HookControl, PauseRemappingAndThePauseChordTurnRemappingOffAndOn) {
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  auto setChord = Export<void (*)(WORD, WORD)>(lib_, "SetPauseChord");
  auto pause = Export<void (*)(int)>(lib_, "PauseRemapping");
  ASSERT_TRUE(proc && setChord && pause);
  ASSERT_TRUE(MapF7ToF9ForThisProgram());
  StandInService service;
  ASSERT_NE(service.Window(), nullptr);
  FrontWindow front;
  ASSERT_TRUE(front.BringToFront());
  // Nothing is really typed.
  ImportPatch send(lib_, "SendInput", reinterpret_cast<void*>(RecordSendInput));
  ASSERT_TRUE(send.Applied());
  g_pauseNotes.clear();
  auto heard = [](std::vector<UINT> notes) {
    MSG m;
    for (int i = 0; i < 250 && g_pauseNotes != notes; ++i) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (g_pauseNotes != notes) Sleep(20);
    }
    return g_pauseNotes == notes;
  };
  constexpr UINT kPaused = WM_USER + 6, kResumed = WM_USER + 7;

  setChord(VK_F8, 0);
  pause(1);  // stopped: nothing to pause
  start_();
  ASSERT_EQ(status_(), 1);
  EXPECT_TRUE(Press(proc, VK_F7)) << "mapped, and no pause left from before the start";
  pause(1);
  ASSERT_TRUE(heard({kPaused})) << "the hook thread did not answer";
  EXPECT_FALSE(Press(proc, VK_F7)) << "paused: the mapped key passes";
  EXPECT_TRUE(Press(proc, VK_F8)) << "the chord is swallowed";
  ASSERT_TRUE(heard({kPaused, kResumed}));
  EXPECT_TRUE(Press(proc, VK_F7)) << "mapped again";
  pause(1);
  ASSERT_TRUE(heard({kPaused, kResumed, kPaused}));

  // A stop and a start: unpaused, and no chord once the setting names none.
  setChord(0, 0);
  end_();
  start_();
  EXPECT_TRUE(Press(proc, VK_F7)) << "a start ends the pause";
  EXPECT_FALSE(Press(proc, VK_F8)) << "no chord";
  pause(0);
  ASSERT_TRUE(heard({kPaused, kResumed, kPaused, kResumed})) << "every word is answered";
  end_();
}

// SendInput as Windows answers it while input is blocked part of the way (the secure desktop
// coming up, a window of higher integrity in front): of each call only the first events go in.
// Every call is counted and its events kept; nothing is really typed.
std::size_t g_insertLimit = ~std::size_t{0};
std::vector<std::vector<INPUT>> g_calls;
UINT WINAPI PartialSendInput(UINT count, INPUT* inputs, int size) {
  if (size != static_cast<int>(sizeof(INPUT))) return 0;
  const UINT inserted = static_cast<UINT>(std::min<std::size_t>(count, g_insertLimit));
  g_calls.emplace_back(inputs, inputs + inserted);
  g_insertLimit = ~std::size_t{0};  // only the replay's call is cut
  return inserted;
}

std::vector<std::pair<WORD, bool>> Keys(const std::vector<INPUT>& inputs) {
  std::vector<std::pair<WORD, bool>> keys;  // virtual key, released
  for (const INPUT& input : inputs) {
    keys.push_back({input.ki.wVk, (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0});
  }
  return keys;
}

// A replay is one SendInput call; when fewer events went in than were sent, the keys that the
// part that went in left pressed are released in one more call, and the service is told.
TEST_F(HookControl, AReplayThatWentInOnlyInPartReleasesWhatItPressedAndTellsTheService) {
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  ASSERT_NE(proc, nullptr);
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  ASSERT_TRUE(WriteScheme(folder_.Join("Schemes\\self.kbs"), self,
                          {{PackChord({VK_F7, 0}), {PackChord({VK_F9, kModAlt}), PackChord({VK_F10, 0})}, ""}}));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = StandInProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavrelService";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND service = CreateWindowExA(0, "TavrelService", nullptr, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, wc.hInstance, nullptr);
  ASSERT_NE(service, nullptr);
  FrontWindow front;
  ASSERT_TRUE(front.BringToFront());
  ImportPatch send(lib_, "SendInput", reinterpret_cast<void*>(PartialSendInput));
  ASSERT_TRUE(send.Applied());
  start_();
  ASSERT_EQ(status_(), 1);
  const std::vector<std::pair<WORD, bool>> replay = {
      {VK_MENU, false}, {VK_F9, false}, {VK_F9, true}, {VK_MENU, true}, {VK_F10, false},
      {VK_F10, true}};

  // Whole: one call, nothing told.
  g_calls.clear();
  g_cuts.clear();
  EXPECT_TRUE(Press(proc, VK_F7));
  ASSERT_EQ(g_calls.size(), 1u) << "a replay sent in more than one call";
  EXPECT_EQ(Keys(g_calls[0]), replay);

  // Alt and F9 went in, F9's release did not: both are released, F9 first.
  g_calls.clear();
  g_insertLimit = 2;
  EXPECT_TRUE(Press(proc, VK_F7));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(Keys(g_calls[0]), (std::vector<std::pair<WORD, bool>>{{VK_MENU, false}, {VK_F9, false}}));
  EXPECT_EQ(Keys(g_calls[1]), (std::vector<std::pair<WORD, bool>>{{VK_F9, true}, {VK_MENU, true}}));
  MSG m;
  for (int i = 0; i < 250 && g_cuts.empty(); ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (g_cuts.empty()) Sleep(20);
  }
  EXPECT_EQ(g_cuts, (std::vector<std::pair<WPARAM, LPARAM>>{{2, 6}}));
  end_();
  DestroyWindow(service);
  UnregisterClassA("TavrelService", wc.hInstance);
}

TEST_F(HookControl, SavingTheActiveSchemeWorksAndTheNextKeyUsesIt) {
  // The scheme of this program is active on the keyboard side while the editor saves it anew.
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  ASSERT_NE(proc, nullptr);
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  FolderPath schemes;
  ASSERT_TRUE(schemes.SetPath(folder_.Path()) && schemes.SubFolder("Schemes"));
  {
    Scheme scheme(schemes, "self.kbs");
    scheme.applicationPath = self;
    scheme.AddMapping({PackChord({VK_F7, 0}), {PackChord({VK_F9, 0})}, ""});
    ASSERT_TRUE(scheme.Save());
  }
  FrontWindow first, second;
  ASSERT_TRUE(first.BringToFront());
  start_();
  ASSERT_EQ(status_(), 1);
  EXPECT_TRUE(Press(proc, VK_F7));
  EXPECT_FALSE(Press(proc, VK_F8));
  ASSERT_EQ(State().ApplicationPath(), self);

  Scheme changed(schemes, "self.kbs");
  changed.applicationPath = self;
  changed.AddMapping({PackChord({VK_F8, 0}), {PackChord({VK_F9, 0})}, ""});
  try {
    changed.Save();
  } catch (const FileError& e) {
    FAIL() << "the active scheme could not be saved: " << e.Operation() << " " << e.SystemError();
  }
  FileErrorReporter reporter;
  RebuildSchemeIndex(schemes, reporter);
  // The same window in front (a switch away and back by mouse alone is not seen here): once
  // the folder's change is noticed, the next key looks the application up again.
  bool replayed = false;
  for (int i = 0; i < 250 && !replayed; ++i) {
    replayed = Press(proc, VK_F8);
    if (!replayed) Sleep(20);
  }
  EXPECT_TRUE(replayed) << "the saved mapping never came into force";
  EXPECT_FALSE(Press(proc, VK_F7)) << "the old mapping is gone";
  ASSERT_TRUE(second.BringToFront());
  EXPECT_TRUE(Press(proc, VK_F8));
  end_();
}

// Stands in for the service window: the watchdog's messages about the hook.
std::vector<UINT> g_hookNotes;
LRESULT CALLBACK HookNotesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 3 || message == WM_USER + 4 || message == WM_USER + 9) {
    g_hookNotes.push_back(message);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The watchdog's window of this process, or null.
HWND OwnWatchWindow() {
  HWND watch = nullptr;
  while ((watch = FindWindowExA(HWND_MESSAGE, watch, "TavrelHookWatch", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(watch, &owner);
    if (owner == GetCurrentProcessId()) break;
  }
  return watch;
}

bool g_failKeyboardHook = false;
ImportPatch* g_hookPatch = nullptr;
HHOOK WINAPI FailingSetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  if (g_failKeyboardHook && id == WH_KEYBOARD_LL) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return g_hookPatch->Original<decltype(&SetWindowsHookExA)>()(id, proc, module, thread);
}

// The hook gone, and a new one refused: the watchdog tells the service, the status says the
// hooks are off, and the next start puts them in again. The resume check finds the hook gone
// without a key typed.
TEST_F(HookControl, AHookThatCannotBeInstalledAgainIsReportedAndTheNextStartTriesAgain) {
  auto resync = Export<void (*)()>(lib_, "ResyncHook");
  ASSERT_NE(resync, nullptr);
  StandInService service(HookNotesProc);
  ASSERT_NE(service.Window(), nullptr);
  ASSERT_TRUE(SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", "1"));
  ImportPatch patch(lib_, "SetWindowsHookExA", reinterpret_cast<void*>(FailingSetWindowsHookExA));
  ASSERT_TRUE(patch.Applied());
  g_hookPatch = &patch;
  g_failKeyboardHook = false;
  g_hookNotes.clear();
  start_();
  ASSERT_EQ(status_(), 1);
  const HWND watch = OwnWatchWindow();
  ASSERT_NE(watch, nullptr) << "no watchdog";
  g_failKeyboardHook = true;
  PostMessageA(watch, RegisterWindowMessageA("TavrelHookTestSeam"), 1, 0);  // drop the hook
  // Later than the slack after the installation, which counts as the hook's last stamp.
  Sleep(600);
  resync();
  MSG m;
  for (int i = 0; i < 250 && g_hookNotes.empty(); ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (g_hookNotes.empty()) Sleep(20);
  }
  EXPECT_EQ(g_hookNotes, std::vector<UINT>{WM_USER + 4}) << "the service was not told";
  EXPECT_EQ(status_(), 0);
  g_failKeyboardHook = false;
  start_();
  EXPECT_EQ(status_(), 1) << "the next start did not put the hooks in again";
  end_();
  EXPECT_EQ(status_(), 0);
  SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr);
}

// The keyboard hooks the library holds: each one installed and not yet taken off. The watchdog's
// re-install must never leave two (a chord replayed twice) nor none.
std::vector<HHOOK> g_liveKeyboardHooks;
ImportPatch* g_setPatch = nullptr;
ImportPatch* g_unhookPatch = nullptr;
HHOOK WINAPI CountingSetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  const HHOOK hook = g_setPatch->Original<decltype(&SetWindowsHookExA)>()(id, proc, module, thread);
  if (hook != nullptr && id == WH_KEYBOARD_LL) g_liveKeyboardHooks.push_back(hook);
  return hook;
}
BOOL WINAPI CountingUnhookWindowsHookEx(HHOOK hook) {
  const BOOL removed = g_unhookPatch->Original<decltype(&UnhookWindowsHookEx)>()(hook);
  if (removed) std::erase(g_liveKeyboardHooks, hook);
  return removed;
}

// The library's SetWindowsHookExA and UnhookWindowsHookEx, counted in g_liveKeyboardHooks for as
// long as this lives.
struct CountedHooks {
  explicit CountedHooks(HMODULE lib)
      : set(lib, "SetWindowsHookExA", reinterpret_cast<void*>(CountingSetWindowsHookExA)),
        unhook(lib, "UnhookWindowsHookEx", reinterpret_cast<void*>(CountingUnhookWindowsHookEx)) {
    g_setPatch = &set;
    g_unhookPatch = &unhook;
    g_liveKeyboardHooks.clear();
  }
  bool Applied() const { return set.Applied() && unhook.Applied(); }
  ImportPatch set, unhook;
};

// Pumps this thread's messages until the service stand-in holds more than `notes` notes, at
// most about 20 ms times `looks`.
void AwaitNoteAfter(std::size_t notes, int looks = 250) {
  MSG m;
  for (int i = 0; i < looks && g_hookNotes.size() <= notes; ++i) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (g_hookNotes.size() <= notes) Sleep(20);
  }
}

// The hook dropped as Windows drops it, and hung as a busy machine hangs it, each a few times:
// after every re-install exactly one keyboard hook is live, and none after the stop.
TEST_F(HookControl, EachReinstallLeavesExactlyOneKeyboardHook) {
  auto resync = Export<void (*)()>(lib_, "ResyncHook");
  ASSERT_NE(resync, nullptr);
  StandInService service(HookNotesProc);
  ASSERT_NE(service.Window(), nullptr);
  ASSERT_TRUE(SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", "1"));
  CountedHooks hooks(lib_);
  ASSERT_TRUE(hooks.Applied());
  g_hookNotes.clear();
  start_();
  ASSERT_EQ(status_(), 1);
  ASSERT_EQ(g_liveKeyboardHooks.size(), 1u);
  const HWND watch = OwnWatchWindow();
  ASSERT_NE(watch, nullptr) << "no watchdog";
  const UINT seam = RegisterWindowMessageA("TavrelHookTestSeam");
  const struct {
    WPARAM what;  // 1: drop the hook; 2: hang its thread for value ms
    LPARAM value;
  } rounds[] = {{1, 0}, {2, 4000}, {1, 0}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what == 1 ? "dropped" : "hung");
    const std::size_t notes = g_hookNotes.size();
    PostMessageA(watch, seam, round.what, round.value);
    // Later than the slack after the last stamp.
    Sleep(600);
    if (round.what == 1) {
      resync();  // the watchdog's probe, which the dropped hook never sees
    } else {
      // A key from the keyboard: the probe would keep the watchdog itself waiting on the hung
      // hook. The system lets the key pass once the hook overran its time limit.
      Xdotool("key F24");
    }
    // Each re-install waits longer than the one before (up to 4 s here).
    AwaitNoteAfter(notes, 750);
    ASSERT_EQ(g_hookNotes.size(), notes + 1) << "no re-install";
    EXPECT_EQ(g_hookNotes.back(), static_cast<UINT>(WM_USER + 3)) << "not put in again";
    EXPECT_EQ(g_liveKeyboardHooks.size(), 1u);
    EXPECT_EQ(status_(), 1);
  }
  end_();
  EXPECT_TRUE(g_liveKeyboardHooks.empty()) << "a hook left behind by the stop";
  SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr);
}

// F24 (which no scheme here maps) pressed and released by SendInput, in one call; time 0 lets
// the system date the events, any other time is the events' own.
void SendF24(std::initializer_list<DWORD> times) {
  std::vector<INPUT> inputs;
  for (const DWORD time : times) {
    for (const DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = VK_F24;
      input.ki.dwFlags = flags;
      input.ki.time = time;
      inputs.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Pumps this thread's messages for ms milliseconds.
void PumpFor(DWORD ms) {
  const DWORD begin = GetTickCount();
  MSG m;
  while (GetTickCount() - begin < ms) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(20);
  }
}

// A macro player replays events with the times they were recorded at: the last event the hook
// saw is then dated before keys it saw just earlier. The watchdog looks at both at its next
// look, and must not take the hook for gone.
TEST_F(HookControl, EventsDatedInThePastAreNoSignOfAHookGone) {
  StandInService service(HookNotesProc);
  ASSERT_NE(service.Window(), nullptr);
  FrontWindow front;
  ASSERT_TRUE(front.BringToFront());
  start_();
  ASSERT_EQ(status_(), 1);
  for (const DWORD ago : {DWORD{60000}, DWORD{600}}) {
    SCOPED_TRACE(ago);
    g_hookNotes.clear();
    // A key wakes the sleeping watchdog, which then looks again only after a while: the two
    // keys that follow are looked at together.
    SendF24({0});
    PumpFor(200);
    SendF24({0, GetTickCount() - ago});
    // Longer than the watchdog's next look and its second of patience.
    PumpFor(kHookCheckEveryMs + kHookSilentMs + 1000);
    EXPECT_TRUE(g_hookNotes.empty()) << "the live hook was re-installed";
  }
  end_();
}

// Integrity levels as Windows has them, which Wine has not: the library's token queries are
// answered here. The token of the process g_elevatedProcess reads as high while g_frontElevated,
// every other as medium.
DWORD g_elevatedProcess = 0;
std::atomic<bool> g_frontElevated{false};
DWORD g_watchThread = 0;
std::atomic<int> g_watchdogAsked{0};  // queries of g_elevatedProcess on the watchdog's thread
std::atomic<int> g_probesSent{0};
bool g_elevateDuringProbe = false;
CRITICAL_SECTION g_tokenLock;
std::vector<std::pair<HANDLE, DWORD>> g_tokenProcess;  // each token opened, and its process
ImportPatch* g_openTokenPatch = nullptr;
ImportPatch* g_probeSendPatch = nullptr;

BOOL WINAPI FakeOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  // This process's own token stands in, whatever Wine lets a process open of another's.
  const BOOL opened = g_openTokenPatch->Original<decltype(&OpenProcessToken)>()(
      GetCurrentProcess(), access, token);
  if (opened) {
    EnterCriticalSection(&g_tokenLock);
    std::erase_if(g_tokenProcess, [&](const auto& t) { return t.first == *token; });
    g_tokenProcess.push_back({*token, GetProcessId(process)});
    LeaveCriticalSection(&g_tokenLock);
  }
  return opened;
}

BOOL WINAPI FakeGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what, void* info,
                                    DWORD length, DWORD* returned) {
  if (what != TokenIntegrityLevel) return GetTokenInformation(token, what, info, length, returned);
  DWORD process = 0;
  EnterCriticalSection(&g_tokenLock);
  for (const auto& t : g_tokenProcess) {
    if (t.first == token) process = t.second;
  }
  LeaveCriticalSection(&g_tokenLock);
  const bool high = process == g_elevatedProcess && g_frontElevated;
  const DWORD need = sizeof(TOKEN_MANDATORY_LABEL) + GetSidLengthRequired(1);
  *returned = need;
  if (length < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(info);
  const PSID sid = static_cast<BYTE*>(info) + sizeof(TOKEN_MANDATORY_LABEL);
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  InitializeSid(sid, &authority, 1);
  *GetSidSubAuthority(sid, 0) = high ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
  label->Label.Sid = sid;
  label->Label.Attributes = SE_GROUP_INTEGRITY;
  if (process == g_elevatedProcess && GetCurrentThreadId() == g_watchThread) ++g_watchdogAsked;
  return TRUE;
}

// SendInput under UIPI: while the elevated window is in front, nothing goes in, and the count
// says all did. g_elevateDuringProbe: the elevated window comes to the front with the probe.
UINT WINAPI UipiSendInput(UINT count, INPUT* inputs, int size) {
  if (count > 0 && inputs[0].ki.dwExtraInfo == 0x54415650) {
    ++g_probesSent;
    if (g_elevateDuringProbe) g_frontElevated = true;
  }
  if (g_frontElevated) return count;
  return g_probeSendPatch->Original<decltype(&SendInput)>()(count, inputs, size);
}

struct ProbeCase {
  const char* name;
  bool elevatedInFront;  // when the resync comes
  bool elevatedWithTheProbe;
  int probes;  // sent
};

// The resync's probe of the hook goes only where the hook can hear it, and is never counted
// when an elevated window may have eaten it: none of these re-installs the live hook.
TEST_F(HookControl, TheProbeIsNeitherSentToNorCountedForAnElevatedWindow) {
  auto resync = Export<void (*)()>(lib_, "ResyncHook");
  ASSERT_NE(resync, nullptr);
  StandInService service(HookNotesProc);
  ASSERT_NE(service.Window(), nullptr);
  // Another program's window in front: the library takes its own windows as heard.
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::string probePath = self;
  probePath = probePath.substr(0, probePath.find_last_of('\\') + 1) + "key_probe.exe";
  const std::string probeLog = folder_.Join("probe.log");
  Process elevated;
  ASSERT_TRUE(elevated.Start(CommandLine({probePath, probeLog, "--quiet"})));
  ASSERT_GE(WaitForLine(probeLog, "ready", 15000), 0);
  g_elevatedProcess = elevated.Id();
  InitializeCriticalSection(&g_tokenLock);
  ImportPatch openToken(lib_, "OpenProcessToken", reinterpret_cast<void*>(FakeOpenProcessToken));
  ImportPatch tokenInfo(lib_, "GetTokenInformation",
                        reinterpret_cast<void*>(FakeGetTokenInformation));
  ImportPatch send(lib_, "SendInput", reinterpret_cast<void*>(UipiSendInput));
  ASSERT_TRUE(openToken.Applied() && tokenInfo.Applied() && send.Applied());
  g_openTokenPatch = &openToken;
  g_probeSendPatch = &send;
  start_();
  ASSERT_EQ(status_(), 1);
  const HWND watch = OwnWatchWindow();
  ASSERT_NE(watch, nullptr) << "no watchdog";
  g_watchThread = GetWindowThreadProcessId(watch, nullptr);
  ASSERT_EQ(GetForegroundWindow(), FindProcessWindow(elevated.Id(), "TavrelKeyProbe"));

  for (const ProbeCase& c : {ProbeCase{"heard", false, false, 1},
                             ProbeCase{"elevated in front", true, false, 0},
                             ProbeCase{"elevated with the probe", false, true, 1}}) {
    SCOPED_TRACE(c.name);
    g_frontElevated = c.elevatedInFront;
    g_elevateDuringProbe = c.elevatedWithTheProbe;
    g_probesSent = 0;
    g_hookNotes.clear();
    const int asked = g_watchdogAsked;
    resync();
    // The watchdog asks of the window in front as it takes the probe up; the seam's answer
    // comes once it is done with it (sent messages wait for its next look at its queue).
    for (int i = 0; i < 250 && g_watchdogAsked == asked; ++i) Sleep(20);
    SendMessageA(watch, RegisterWindowMessageA("TavrelHookTestSeam"), 3, 0);
    EXPECT_EQ(g_probesSent, c.probes);
    // Longer than a probe counted unseen would take to bring a re-install.
    PumpFor(kHookSilentMs + kHookStampSlackMs + 1500);
    EXPECT_TRUE(g_hookNotes.empty()) << "the live hook was re-installed";
  }
  end_();
  g_frontElevated = false;
  g_elevateDuringProbe = false;
  g_elevatedProcess = 0;
  if (HWND w = FindProcessWindow(elevated.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
  elevated.WaitExit(5000);
  DeleteCriticalSection(&g_tokenLock);
}

// A hook thread that hangs past the watchdog's patience: the re-install asked of it goes
// unanswered, and after 5 s the service is told and the status says the hooks are off. The stop
// gives the thread up and takes its hook off; the next start has new threads, with one hook,
// whose re-install works; the old thread, when it wakes, takes nothing of theirs.
TEST_F(HookControl, AHookThreadThatHangsIsGivenUpAndTheNextStartMakesNewThreads) {
  auto proc = Export<Proc>(lib_, "KeyboardProc");
  auto resync = Export<void (*)()>(lib_, "ResyncHook");
  ASSERT_TRUE(proc && resync);
  ASSERT_TRUE(MapF7ToF9ForThisProgram());
  StandInService service(HookNotesProc);
  ASSERT_NE(service.Window(), nullptr);
  FrontWindow front;
  ASSERT_TRUE(front.BringToFront());
  ASSERT_TRUE(SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", "1"));
  CountedHooks hooks(lib_);
  ImportPatch send(lib_, "SendInput", reinterpret_cast<void*>(RecordSendInput));
  ASSERT_TRUE(hooks.Applied() && send.Applied());
  g_hookNotes.clear();
  start_();
  ASSERT_EQ(status_(), 1);
  const HWND watch = OwnWatchWindow();
  ASSERT_NE(watch, nullptr) << "no watchdog";
  const UINT seam = RegisterWindowMessageA("TavrelHookTestSeam");
  constexpr DWORD kHangMs = 14000;
  const DWORD hangFrom = GetTickCount();
  PostMessageA(watch, seam, 2, kHangMs);
  Sleep(600);  // later than the slack after the last stamp
  Xdotool("key F24");  // heard; the system lets it pass once the hung hook overran its time
  AwaitNoteAfter(0, 750);
  ASSERT_EQ(g_hookNotes, std::vector<UINT>{WM_USER + 9}) << "the hang was not told";
  EXPECT_EQ(status_(), 0);
  end_();
  // The fixture's own condition: the rest must run while the old thread still hangs.
  ASSERT_LT(GetTickCount() - hangFrom, kHangMs - 3000) << "the stop waited for the hung thread";
  EXPECT_TRUE(g_liveKeyboardHooks.empty()) << "the hung thread's hook is still in";

  start_();
  ASSERT_EQ(status_(), 1);
  EXPECT_EQ(g_liveKeyboardHooks.size(), 1u);
  EXPECT_TRUE(Press(proc, VK_F7)) << "the new threads do not remap";
  // The old thread wakes.
  PumpFor(kHangMs + 1000 - std::min<DWORD>(GetTickCount() - hangFrom, kHangMs));
  EXPECT_EQ(g_liveKeyboardHooks.size(), 1u) << "the old thread took the new hook off";
  EXPECT_EQ(status_(), 1);
  EXPECT_TRUE(Press(proc, VK_F7));
  // The new threads' own re-install.
  g_hookNotes.clear();
  const HWND newWatch = OwnWatchWindow();
  ASSERT_NE(newWatch, nullptr);
  PostMessageA(newWatch, seam, 1, 0);
  Sleep(600);
  resync();
  AwaitNoteAfter(0);
  EXPECT_EQ(g_hookNotes, std::vector<UINT>{WM_USER + 3});
  EXPECT_EQ(g_liveKeyboardHooks.size(), 1u);
  end_();
  EXPECT_TRUE(g_liveKeyboardHooks.empty());
  SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr);
}

}  // namespace
