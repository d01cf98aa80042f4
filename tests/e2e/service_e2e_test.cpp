// The real TavrelService.exe on the Wine desktop, driven as a user would: keys and mouse
// clicks through xdotool, the taskbar's pixels, the service's own windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service_e2e_support.h"

#include <shellapi.h>

namespace {

using e2e::FindMenu;
using e2e::MenuRow;
using e2e::MenuRows;
using e2e::Probe;
using e2e::Pump;
using e2e::PumpUntil;
using e2e::RunUnix;

constexpr std::uint16_t kVkQ = 'Q', kVkZ = 'Z', kVkW = 'W', kVkY = 'Y';
constexpr std::uint16_t kVkF7 = VK_F7;

void Xdo(const std::string& args) {
  RunUnix("/usr/bin/xdotool " + args);
}

[[maybe_unused]] HWND FindDialog(DWORD pid, const wchar_t* caption) {
  return e2e::FindVisibleWindow(pid, L"#32770", caption);
}

[[maybe_unused]] int CountVisibleWindows(DWORD pid) {
  struct Ctx {
    DWORD pid;
    int n;
  } ctx{pid, 0};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == c->pid && IsWindowVisible(w)) ++c->n;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.n;
}

enum MenuItem { kStart, kStop, kPause, kSetup, kAbout, kExit, kItemCount };

class ServiceE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new e2e::ServiceFolder("tavrel-service-e2e");
    // Ctrl+Q types Z; F7 types Y. Both for this very program, whose window is the probe.
    folder_->WriteScheme("probe.kbs", e2e::OwnPath(),
                         {{PackChord({kVkQ, kModCtrl}), {PackChord({kVkZ, 0})}, "Q to Z"},
                          {PackChord({kVkF7, 0}), {PackChord({kVkY, 0})}, "F7 to Y"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    service_ = std::make_unique<e2e::RunningService>(folder_->Path());
    ASSERT_NE(service_->Window(), nullptr) << "no TavrelService window";
    ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000))
        << "the idle icon is not in the notification area";
    static bool otherAppShown = false;
    if (!otherAppShown) {
      otherAppShown = true;
      ShowAnotherApplication();
    }
    probe_ = std::make_unique<Probe>();
#ifndef SERVICE_E2E_EXIT
    // The icon is added before StartHook: the hooks are on once a mapped key is replayed.
    ASSERT_TRUE(WaitForHooks(true)) << "the hooks did not come on: " << Describe();
#endif
  }

  // Types F7 (mapped to Y) until it arrives replayed (on) or unchanged (off), at most 10 s.
  bool WaitForHooks(bool on) {
    const DWORD begin = GetTickCount();
    do {
      probe_->Focus();
      probe_->Clear();
      Xdo("key F7");
      PumpUntil([&] { return probe_->Ups(kVkY) + probe_->Ups(kVkF7) > 0; }, 5000);
      if (probe_->Downs(on ? kVkY : kVkF7) == 1 && probe_->Downs(on ? kVkF7 : kVkY) == 0) {
        // The resting picture (green running, grey stopped) shows once the release is seen.
        return PumpUntil(
            [on] { return e2e::TrayIcons(on ? e2e::IsIdleGreen : e2e::IsStoppedGrey).size() == 1; },
            5000);
      }
    } while (GetTickCount() - begin < 10000);
    return false;
  }

  // The shared block outlives a service while other processes hold the library, and the
  // library publishes a scheme anew only when a different application comes to the front. A
  // run before this one may have left this program published with a scheme file that is gone
  // (a folder since deleted): Notepad in front with a key typed makes the next activation of
  // this program a fresh one.
  void ShowAnotherApplication() {
    keys_desktop::Process notepadProcess;
    if (!notepadProcess.Start("notepad.exe")) return;
    HWND notepad = nullptr;
    PumpUntil(
        [&] {
          HWND w = GetForegroundWindow();
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == notepadProcess.Id()) notepad = w;
          return notepad != nullptr;
        },
        5000);
    Xdo("key shift");
    if (notepad) PostMessageW(notepad, WM_CLOSE, 0, 0);
    if (!notepadProcess.WaitExit(5000)) notepadProcess.Kill();
  }

  void TearDown() override {
    // A test that failed halfway may leave a menu open, of any copy, and the fixture without a
    // service (a test that took it over).
    CloseMenus();
    service_.reset();
    probe_.reset();
    PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 3000);
  }

  POINT Icon() {
    std::vector<POINT> icons = e2e::TrayIcons(e2e::IsAnyPicture);
    return icons.empty() ? POINT{-1, -1} : icons.front();
  }

  void MouseTo(POINT p) { Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)); }
  // A real click in the middle of a window: it takes the foreground and the keyboard focus.
  void ClickOnWindow(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MouseTo({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Xdo("click 1");
    PumpUntil([&] { return GetForegroundWindow() == GetAncestor(window, GA_ROOT); }, 3000);
  }

  HWND OpenMenu() {
    MouseTo(Icon());
    Xdo("click 3");
    HWND menu = nullptr;
    PumpUntil([&] { return (menu = FindMenu(service_->ProcessId())) != nullptr; }, 3000);
    // The rows are read from the screen: wait until all of them are drawn.
    if (menu && !PumpUntil([&] { return MenuRows(menu).size() == static_cast<std::size_t>(kItemCount); }, 5000)) {
      ADD_FAILURE() << "the menu's rows were not drawn in 5 s";
    }
    return menu;
  }

  // The menu a right click on this icon opens in that process; null when it opens none there
  // (a menu of another process is closed again).
  HWND OpenMenuAt(POINT icon, DWORD pid) {
    MouseTo(icon);
    Xdo("click 3");
    HWND menu = nullptr;
    PumpUntil([&] { return (menu = FindMenu(pid)) != nullptr || e2e::FindAnyMenu() != nullptr; },
              3000);
    if (!menu) return nullptr;
    if (!PumpUntil([&] { return MenuRows(menu).size() == static_cast<std::size_t>(kItemCount); }, 5000)) {
      ADD_FAILURE() << "the menu's rows were not drawn in 5 s";
    }
    return menu;
  }

  // Right-clicks each icon, whatever picture it shows (a stopped copy's is grey), until one
  // opens the menu of that process (closing the others' menus); where, when given, receives the
  // icon's position.
  HWND OpenMenuOfCopy(DWORD pid, POINT* where) {
    for (const POINT icon : e2e::TrayIcons(e2e::IsAnyPicture)) {
      if (HWND menu = OpenMenuAt(icon, pid)) {
        if (where) *where = icon;
        return menu;
      }
      CloseMenus();
    }
    return nullptr;
  }

  // A click elsewhere closes whatever menu is open, of any process.
  void CloseMenus() {
    if (!e2e::FindAnyMenu()) return;
    Xdo("mousemove 500 400 click 1");
    PumpUntil([] { return e2e::FindAnyMenu() == nullptr; }, 2000);
  }

  void PickIn(HWND menu, MenuItem item, DWORD pid) {
    std::vector<MenuRow> rows = MenuRows(menu);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kItemCount)) << "menu rows";
    const MenuRow& row = rows[item];
    MouseTo({(row.left + row.right) / 2, (row.top + row.bottom) / 2});
    Pump(100);
    Xdo("click 1");
    EXPECT_TRUE(PumpUntil([&] { return FindMenu(pid) == nullptr; }, 5000)) << "the menu stayed open";
  }

  // A click elsewhere closes the menu.
  void CloseMenu() {
    Xdo("mousemove 500 400 click 1");
    PumpUntil([&] { return FindMenu(service_->ProcessId()) == nullptr; }, 2000);
  }

  void Pick(HWND menu, MenuItem item) {
    std::vector<MenuRow> rows = MenuRows(menu);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kItemCount)) << "menu rows";
    const MenuRow& row = rows[item];
    MouseTo({(row.left + row.right) / 2, (row.top + row.bottom) / 2});
    Pump(100);
    Xdo("click 1");
    EXPECT_TRUE(PumpUntil([&] { return FindMenu(service_->ProcessId()) == nullptr; }, 5000))
        << "the menu stayed open";
  }

  // "&About..." picked: the box, and its text in text; null when no box came.
  HWND OpenAbout(std::wstring& text) {
    Command(kAbout);
    HWND box = nullptr;
    PumpUntil([&] { return (box = FindDialog(service_->ProcessId(), L"About")) != nullptr; }, 3000);
    wchar_t buffer[2048] = {};
    if (box) GetDlgItemTextW(box, 0xFFFF, buffer, 2048);
    text = buffer;
    return box;
  }
  bool CloseAbout(HWND box) {
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return PumpUntil([&] { return FindDialog(service_->ProcessId(), L"About") == nullptr; }, 3000);
  }
  // A key pressed and released through SendInput. Wine hands a key typed on the X keyboard to
  // the program whose X window holds the X focus, and a tray program never holds it (its window
  // is hidden, its menu takes no focus): no key typed with xdotool reaches its open menu. Input
  // that names no window Wine gives to the thread in front, as Windows does with every key, so
  // this key reaches a menu exactly when its program took the front for it.
  void PressForTheFront(WORD vk) {
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
      key.type = INPUT_KEYBOARD;
      key.ki.wVk = vk;
      key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    EXPECT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u) << "key " << vk << " not sent";
    Pump(50);
  }

  // Opens the menu and picks an item.
  void Command(MenuItem item) {
    HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr) << "menu did not open";
    Pick(menu, item);
  }

  // Types a chord into the probe, then F7: its release, replayed as Y's or passed unchanged,
  // shows that everything before it has arrived, a replay included (the hook replays before
  // it lets the next key through). What arrived is then in the probe, F7 and Y left out.
  // (A key that a hook lets through is the sentinel's proof only while the hooks are off:
  // after one service has ended, Wine was seen to lose this process's keys passed by the next
  // service's hook, while it delivers the replayed ones.)
  void Type(const char* keys) {
    probe_->Focus();
    probe_->Clear();
    Xdo(std::string("key --delay 40 ") + keys + " F7");
    if (!PumpUntil([&] { return probe_->Ups(kVkY) + probe_->Ups(kVkF7) > 0; }, 10000)) {
      ADD_FAILURE() << "the keys did not arrive in 10 s: " << Describe();
    }
    probe_->Forget(kVkY);
    probe_->Forget(kVkF7);
  }

  std::string Describe() {
    wchar_t cls[64] = {};
    GetClassNameW(GetForegroundWindow(), cls, 64);
    std::string out = "foreground class " + std::string(cls, cls + wcslen(cls)) + ", focus " +
                      std::to_string(GetFocus() == probe_->Window()) + ", keys:";
    for (const Probe::Key& k : probe_->Keys()) {
      out += (k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN ? " +" : " -");
      out += std::to_string(k.vk);
    }
    return out;
  }

  bool Remapped() { return probe_->Downs(kVkZ) == 1 && probe_->Downs(kVkQ) == 0; }
  bool PassedUnchanged() { return probe_->Downs(kVkQ) == 1 && probe_->Downs(kVkZ) == 0; }

  static e2e::ServiceFolder* folder_;
  std::unique_ptr<e2e::RunningService> service_;
  std::unique_ptr<Probe> probe_;
};

e2e::ServiceFolder* ServiceE2E::folder_ = nullptr;

#ifdef SERVICE_E2E_EXIT
// A program of its own (service_exit_e2e_test): under Wine, once one service has ended and a
// replay has typed into this program, its windows were seen to get no keys at all, while a new
// process's windows do. The check that keys pass after "E&xit" therefore has a fresh process.
TEST_F(ServiceE2E, ExitRemovesIconAndHooksAndEndsWithZero) {
  Command(kExit);
  DWORD code = 1234;
  ASSERT_TRUE(service_->WaitExit(5000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 3000));
  // The service took the foreground for its menu; once it has ended, the X server may still
  // hand typed keys to its gone window, and Wine drops them. The probe takes the X focus back.
  probe_->Focus();
  keys_desktop::FocusXWindow("service_exit_e2e_test.exe");
  Type("ctrl+q");
  EXPECT_TRUE(PassedUnchanged()) << Describe();
}
#else
TEST_F(ServiceE2E, MappedChordsArriveRemappedAndOthersPass) {
  Type("ctrl+q");
  EXPECT_TRUE(Remapped()) << "Z downs " << probe_->Downs(kVkZ) << ", Q downs "
                          << probe_->Downs(kVkQ);
  Type("w");
  EXPECT_EQ(probe_->Downs(kVkW), 1) << Describe();
  EXPECT_EQ(probe_->Downs(kVkZ), 0);
}

TEST_F(ServiceE2E, HoldingAMappedChordShowsTheReplayPicture) {
  probe_->Focus();
  probe_->Clear();
  Xdo("keydown F7");
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsReplayMagenta).size() == 1; }, 2000));
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsIdleGreen).empty());
  Xdo("keyup F7");
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 2000));
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsReplayMagenta).empty());
  EXPECT_GE(probe_->Downs(kVkY), 1);
  EXPECT_EQ(probe_->Downs(kVkF7), 0);
}

TEST_F(ServiceE2E, OnlyTheRightButtonsReleaseOpensTheMenu) {
  // The icon's other mouse events, as the shell relays them: the service answers each, and no
  // menu is open after the answer. The menu's loop runs inside the handler, so a menu opened by
  // one of them would be open when its answer came back (or the answer would not come): no wait
  // decides this.
  const UINT callback = RegisterWindowMessageA("CShellNotifyIcon");
  const DWORD pid = service_->ProcessId();
  for (UINT mouse : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                     WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP}) {
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(service_->Window(), callback, 0, mouse, SMTO_NORMAL, 5000,
                                  &answer),
              0)
        << "no answer to mouse message " << mouse;
    EXPECT_EQ(FindMenu(pid), nullptr) << "mouse message " << mouse;
  }
  // The right button's release over the icon, clicked for real, opens it.
  POINT icon = Icon();
  MouseTo(icon);
  Xdo("mousedown 3");
  Xdo("mouseup 3");
  HWND menu = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return (menu = FindMenu(pid)) != nullptr; }, 3000))
      << "right release";
  if (menu) {
    PumpUntil([&] { return MenuRows(menu).size() == static_cast<std::size_t>(kItemCount); }, 5000);
    std::vector<MenuRow> rows = MenuRows(menu);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kItemCount));
    EXPECT_FALSE(rows[kStart].enabled) << "&Start greyed while running";
    EXPECT_TRUE(rows[kStop].enabled) << "S&top enabled while running";
    for (MenuItem i : {kPause, kSetup, kAbout, kExit}) EXPECT_TRUE(rows[i].enabled) << i;
    CloseMenu();
  }
}

TEST_F(ServiceE2E, ClicksThatOpenNoMenuLeaveTheKeyboardWithTheProgramInFront) {
  // The icon's events as the shell relays them for a left click, a double click and a right
  // press; each has been handled when its sent message returns.
  const UINT callback = RegisterWindowMessageA("CShellNotifyIcon");
  probe_->Focus();
  probe_->Clear();
  for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN}) {
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutA(service_->Window(), callback, 0, mouse, SMTO_NORMAL, 5000,
                                  &answer),
              0)
        << "no answer to mouse message " << mouse;
    EXPECT_EQ(GetForegroundWindow(), probe_->Window()) << "after mouse message " << mouse;
  }
  // Then a key, typed without bringing the probe forward again: the probe receives it. A mapped
  // one, whose replay Wine delivers even where it was seen to lose keys that a later service's
  // hook let through (see Type).
  Xdo("key F7");
  EXPECT_TRUE(PumpUntil([&] { return probe_->Ups(kVkY) > 0; }, 5000)) << Describe();
  EXPECT_EQ(probe_->Downs(kVkY), 1) << Describe();
}

// The default item is drawn bold, which makes its text clearly wider than the same text greyed
// (by 4 to 6 pixels under Wine's menu font): so the widths of "&Start" and "S&top" in the two
// states tell which one is the default.
int InkWidth(const MenuRow& row) {
  return row.inkRight - row.inkLeft;
}

TEST_F(ServiceE2E, StopLetsKeysPassAndSwapsTheItemsStartBringsRemappingBack) {
  HWND menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<MenuRow> running = MenuRows(menu);
  ASSERT_EQ(running.size(), static_cast<std::size_t>(kItemCount));
  Pick(menu, kStop);
  ASSERT_TRUE(WaitForHooks(false)) << "S&top left the hooks on, or the picture is not the grey one";
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsIdleGreen).empty()) << "the running picture while stopped";
  Type("ctrl+q");
  EXPECT_TRUE(PassedUnchanged()) << Describe();

  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<MenuRow> stopped = MenuRows(menu);
  ASSERT_EQ(stopped.size(), static_cast<std::size_t>(kItemCount));
  EXPECT_TRUE(stopped[kStart].enabled) << "&Start enabled while stopped";
  EXPECT_FALSE(stopped[kStop].enabled) << "S&top greyed while stopped";
  EXPECT_FALSE(stopped[kPause].enabled) << "nothing to pause while stopped";
  EXPECT_GE(InkWidth(running[kStop]), InkWidth(stopped[kStop]) + 3) << "S&top bold while running";
  EXPECT_GE(InkWidth(stopped[kStart]), InkWidth(running[kStart]) + 3)
      << "&Start bold while stopped";
  for (MenuItem i : {kSetup, kAbout, kExit}) {
    EXPECT_EQ(InkWidth(stopped[i]), InkWidth(running[i])) << "only the two items change " << i;
  }
  Pick(menu, kStart);
  ASSERT_TRUE(WaitForHooks(true)) << "&Start did not bring the hooks back";
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsStoppedGrey).empty()) << "the stopped picture while running";

  Type("ctrl+q");
  EXPECT_TRUE(Remapped()) << Describe();
}

// "Pause remapping" turns every mapping off until it is picked again: the picture with the pause
// sign, the item checked, About saying so. Start ends a pause too.
TEST_F(ServiceE2E, PauseRemappingLetsChordsPassUntilPickedAgainOrStart) {
  HWND menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<MenuRow> unchecked = MenuRows(menu);
  ASSERT_EQ(unchecked.size(), static_cast<std::size_t>(kItemCount));
  Pick(menu, kPause);
  ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsPausedYellow).size() == 1; }, 5000))
      << "no paused picture";
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsIdleGreen).empty()) << "the running picture while paused";
  Type("ctrl+q");
  EXPECT_TRUE(PassedUnchanged()) << Describe();

  std::wstring about;
  HWND box = OpenAbout(about);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(about.find(L"Pause chord: Ctrl+Alt+Pause"), std::wstring::npos) << about;
  EXPECT_NE(about.find(L"Remapping is paused"), std::wstring::npos) << about;
  ASSERT_TRUE(CloseAbout(box));

  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<MenuRow> checked = MenuRows(menu);
  ASSERT_EQ(checked.size(), static_cast<std::size_t>(kItemCount));
  EXPECT_LT(checked[kPause].inkLeft, unchecked[kPause].inkLeft) << "the check mark";
  EXPECT_EQ(checked[kSetup].inkLeft, unchecked[kSetup].inkLeft);
  Pick(menu, kPause);
  ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000))
      << "picked again: still paused";
  Type("ctrl+q");
  EXPECT_TRUE(Remapped()) << Describe();

  Command(kPause);
  ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsPausedYellow).size() == 1; }, 5000));
  Command(kStop);
  ASSERT_TRUE(WaitForHooks(false));
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsPausedYellow).empty()) << "paused while stopped";
  Command(kStart);
  ASSERT_TRUE(WaitForHooks(true)) << "a start after a pause is still paused";
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsPausedYellow).empty());
}

// Follows the threads of a process as its debugger: a thread's start and end come as events,
// which a look at the thread list now and then could miss.
class ThreadWatch {
 public:
  explicit ThreadWatch(DWORD processId) : processId_(processId), loop_([this] { Run(); }) {
    PumpUntil([this] { return ready_.load(); }, 10000);
  }
  ~ThreadWatch() {
    stop_ = true;
    loop_.join();
  }
  ThreadWatch(const ThreadWatch&) = delete;
  ThreadWatch& operator=(const ThreadWatch&) = delete;

  bool Attached() const { return attached_; }
  // How many threads have started since the watch began.
  std::size_t Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_.size();
  }
  // True once the first thread started after `since` others has ended.
  bool Ended(std::size_t since) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_.size() <= since) return false;
    for (DWORD id : ended_) {
      if (id == started_[since]) return true;
    }
    return false;
  }

 private:
  void Run() {
    attached_ = DebugActiveProcess(processId_) != FALSE;
    if (!attached_) {
      ready_ = true;
      return;
    }
    DebugSetProcessKillOnExit(FALSE);
    bool breakin = false;
    while (!stop_) {
      DEBUG_EVENT e;
      if (!WaitForDebugEvent(&e, 50)) continue;
      DWORD status = DBG_CONTINUE;
      std::lock_guard<std::mutex> lock(mutex_);
      switch (e.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
          if (e.u.CreateProcessInfo.hFile) CloseHandle(e.u.CreateProcessInfo.hFile);
          break;
        case LOAD_DLL_DEBUG_EVENT:
          if (e.u.LoadDll.hFile) CloseHandle(e.u.LoadDll.hFile);
          break;
        case CREATE_THREAD_DEBUG_EVENT:
          if (breakin) started_.push_back(e.dwThreadId);
          break;
        case EXIT_THREAD_DEBUG_EVENT:
          ended_.push_back(e.dwThreadId);
          break;
        case EXCEPTION_DEBUG_EVENT:
          // The attach's own break-in comes first; everything else is the process's to handle.
          if (!breakin && e.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
            breakin = true;
            ready_ = true;
          } else {
            status = DBG_EXCEPTION_NOT_HANDLED;
          }
          break;
      }
      ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
    }
    DebugActiveProcessStop(processId_);
  }

  const DWORD processId_;
  std::atomic<bool> stop_{false}, ready_{false}, attached_{false};
  std::mutex mutex_;
  std::vector<DWORD> started_, ended_;
  std::thread loop_;
};

TEST_F(ServiceE2E, SetupStartsTheEditorBesideTheServiceAndNothingWhenItIsMissing) {
  folder_->CopyIn(e2e::ProgramDir() + "service_setup_standin.exe", "TavrelSetup.exe");
  folder_->Remove("setup-started.txt");
  Command(kSetup);
  EXPECT_TRUE(PumpUntil([] { return folder_->Exists("setup-started.txt"); }, 5000));

  folder_->Remove("TavrelSetup.exe");
  folder_->Remove("setup-started.txt");
  // The launch runs on a thread of its own: once that thread has ended, whatever the launch
  // was going to show would be showing.
  ThreadWatch threads(service_->ProcessId());
  ASSERT_TRUE(threads.Attached());
  const std::size_t before = threads.Started();
  Command(kSetup);
  EXPECT_TRUE(PumpUntil([&] { return threads.Ended(before); }, 10000)) << "the launch did not end";
  EXPECT_FALSE(folder_->Exists("setup-started.txt"));
  EXPECT_EQ(CountVisibleWindows(service_->ProcessId()), 0) << "something showed";
  EXPECT_TRUE(service_->Running());

  // An editor that the shell cannot run: the shell may speak, as it must be free to for its
  // security prompt over a downloaded program. Its box belongs to the service's process.
  {
    HANDLE broken = CreateFileA((folder_->Path() + "TavrelSetup.exe").c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(broken, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(broken, "not a program", 13, &written, nullptr);
    CloseHandle(broken);
  }
  Command(kSetup);
  HWND box = nullptr;
  EXPECT_TRUE(PumpUntil(
      [&] { return (box = FindDialog(service_->ProcessId(), nullptr)) != nullptr; }, 10000))
      << "the shell said nothing";
  if (box) PostMessageW(box, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return FindDialog(service_->ProcessId(), nullptr) == nullptr; }, 5000));
  folder_->Remove("TavrelSetup.exe");
  EXPECT_TRUE(service_->Running());
}

TEST_F(ServiceE2E, AboutShowsTheNameLineAndTheVersion) {
  std::wstring text;
  HWND box = OpenAbout(text);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(text.find(L"\nTavrel Service\r\nVersion " TAVREL_VERSION_TEXT L"\r\n"),
            std::wstring::npos)
      << text;
  EXPECT_EQ(text.find(L"paused"), std::wstring::npos) << "not paused: " << text;

  // Keys are still served while the box's modal loop runs.
  Type("ctrl+q");
  EXPECT_TRUE(Remapped());
  EXPECT_TRUE(CloseAbout(box));
}

// The menu opens where the shell says the icon is (version 4 puts that in wParam), not where
// some earlier message of the thread was: for a real right click, and for the requests that
// the keyboard makes (Enter on the icon chosen with Win+B, the context-menu key), which the
// shell sends as it sends the others, with the icon's place and the mouse anywhere.
TEST_F(ServiceE2E, TheMenuOpensAtTheIconThatTheShellNames) {
  const DWORD pid = service_->ProcessId();
  // The menu's right edge at the point, its top there (room below) or its bottom (none). Wine
  // keeps every popup menu inside the work area, where Windows lets a menu asked for in the
  // taskbar cover the taskbar: asked for below the work area, it ends at the work area's bottom.
  auto touches = [](const RECT& r, POINT p) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
    const LONG bottom = std::min(p.y, monitor.rcWork.bottom);
    return std::abs(r.right - p.x) <= 1 &&
           (std::abs(r.bottom - bottom) <= 1 || std::abs(r.top - p.y) <= 1);
  };
  const POINT icon = Icon();
  HWND menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  RECT rect{};
  GetWindowRect(menu, &rect);
  EXPECT_TRUE(touches(rect, icon)) << "menu " << rect.left << "," << rect.top << "-" << rect.right
                                   << "," << rect.bottom << ", icon " << icon.x << "," << icon.y;
  CloseMenu();

  const UINT callback = RegisterWindowMessageA("CShellNotifyIcon");
  const struct {
    UINT request;
    POINT at;
  } requests[] = {{NIN_KEYSELECT, {300, 250}}, {WM_CONTEXTMENU, {420, 180}}};
  for (const auto& r : requests) {
    SCOPED_TRACE(r.request);
    MouseTo({600, 450});
    SendNotifyMessageW(service_->Window(), callback, MAKEWPARAM(r.at.x, r.at.y),
                       MAKELPARAM(r.request, 0));
    menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = FindMenu(pid)) != nullptr; }, 3000));
    GetWindowRect(menu, &rect);
    EXPECT_TRUE(touches(rect, r.at)) << "menu " << rect.left << "," << rect.top << "-"
                                     << rect.right << "," << rect.bottom;
    PressForTheFront(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return FindMenu(pid) == nullptr; }, 3000)) << "Esc left it open";
  }
}

// The open menu takes the keyboard: Esc closes it and an access key picks its item, whether it
// was opened with the mouse or, as a keyboard user does, by a request of the shell. The keys
// come as input for the thread in front (see PressForTheFront).
TEST_F(ServiceE2E, TheOpenMenuTakesItsAccessKeysAndEsc) {
  const DWORD pid = service_->ProcessId();
  const UINT callback = RegisterWindowMessageA("CShellNotifyIcon");
  for (const bool byKeyboard : {false, true}) {
    SCOPED_TRACE(byKeyboard ? "opened by the keyboard's request" : "opened by a right click");
    probe_->Focus();
    auto open = [&] {
      if (byKeyboard) {
        const POINT icon = Icon();
        SendNotifyMessageW(service_->Window(), callback, MAKEWPARAM(icon.x, icon.y),
                           MAKELPARAM(NIN_KEYSELECT, 0));
        HWND menu = nullptr;
        PumpUntil([&] { return (menu = FindMenu(pid)) != nullptr; }, 3000);
        return menu;
      }
      return OpenMenu();
    };
    ASSERT_NE(open(), nullptr);
    PressForTheFront(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return FindMenu(pid) == nullptr; }, 3000)) << "Esc left it open";

    ASSERT_NE(open(), nullptr);
    PressForTheFront('A');  // "&About..."
    HWND box = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (box = FindDialog(pid, L"About")) != nullptr; }, 3000))
        << "the access key picked nothing";
    EXPECT_EQ(FindMenu(pid), nullptr);
    if (box) PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return FindDialog(pid, L"About") == nullptr; }, 3000));
    if (FindMenu(pid)) CloseMenu();
  }
}

// The example scheme that scripts/run installs, in Wine's Notepad: Ctrl+D takes the line the
// caret is on out of the text, its line end with it, so that no empty line is left behind (on
// the first line, which has no line end before it, the line is emptied). The text is read back.
TEST_F(ServiceE2E, TheExampleSchemesCtrlDDeletesTheCurrentLineInNotepad) {
  e2e::ServiceFolder folder("tavrel-example");
  keys_desktop::Process writer;
  const std::string tool = e2e::ProgramDir() + "..\\tools\\tavrel_example_scheme.exe";
  // Without the folder's last backslash, which would escape the closing quote.
  const std::string where = folder.Path().substr(0, folder.Path().size() - 1);
  ASSERT_TRUE(writer.Start(keys_desktop::CommandLine({tool, where})));
  ASSERT_TRUE(writer.WaitExit(10000));
  ASSERT_TRUE(folder.Exists("Schemes\\Notepad.kbs"));
  service_.reset();  // the fixture's service, for a folder without the example
  PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 3000);
  service_ = std::make_unique<e2e::RunningService>(folder.Path());
  ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000));

  keys_desktop::Process notepad;
  ASSERT_TRUE(notepad.Start("notepad.exe"));
  HWND window = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        window = e2e::FindVisibleWindow(notepad.Id(), L"Notepad", nullptr);
        return window != nullptr;
      },
      10000));
  const HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  auto text = [&] {
    wchar_t buffer[256] = {};
    SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
    return std::wstring(buffer);
  };
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one\r\ntwo\r\nthree\r\nfour"));
  ClickOnWindow(edit);
  const struct {
    int caret;  // a place inside the line
    const wchar_t* after;
  } steps[] = {
      {6, L"one\r\nthree\r\nfour"},  // a middle line: "two"
      {15, L"one\r\nthree"},           // the last line: "four"
      {1, L"\r\nthree"},               // the first line: emptied
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.caret);
    const std::wstring before = text();
    SendMessageW(edit, EM_SETSEL, step.caret, step.caret);
    Xdo("key ctrl+d");
    EXPECT_TRUE(PumpUntil([&] { return text() != before; }, 5000)) << "Ctrl+D changed nothing";
    Pump(300);  // the whole replay
    EXPECT_EQ(text(), step.after);
  }
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));  // nothing to save
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (!notepad.WaitExit(5000)) notepad.Kill();
}

TEST_F(ServiceE2E, TaskbarCreatedLeavesExactlyOneIconThatStillSwitches) {
  UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  // The handler has run when the sent message returns; the tray draws every icon it holds
  // again once one of them changes, so the replay picture shows whether a second one came.
  SendMessageW(service_->Window(), taskbarCreated, 0, 0);

  probe_->Focus();
  Xdo("keydown F7");
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsReplayMagenta).size() == 1; }, 5000));
  EXPECT_EQ(e2e::TrayIcons(e2e::IsIdleGreen).size(), 0u) << "a second icon";
  Xdo("keyup F7");
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000));
  EXPECT_EQ(e2e::TrayIcons(e2e::IsReplayMagenta).size(), 0u) << "a second icon";
}

// A copy of the service from another folder adds a second icon and hooks of its own. Each
// icon's menu, opened and picked as a person does, belongs to its own copy: Exit in one of them
// ends that copy alone and the other one goes on remapping, whichever of the two goes first;
// and a copy's replays show in its own icon, also while the other copy is stopped.
TEST_F(ServiceE2E, TwoCopiesEachMenuActsOnItsOwnCopy) {
  e2e::ServiceFolder otherFolder("tavrel-service-e2e-other");
  otherFolder.WriteScheme("probe.kbs", e2e::OwnPath(),
                          {{PackChord({kVkQ, kModCtrl}), {PackChord({kVkZ, 0})}, "Q to Z"},
                           {PackChord({kVkF7, 0}), {PackChord({kVkY, 0})}, "F7 to Y"}});
  for (const bool secondExits : {true, false}) {
    SCOPED_TRACE(secondExits ? "the second copy exits" : "the first copy exits");
    std::unique_ptr<e2e::RunningService> first =
        service_ ? std::move(service_) : std::make_unique<e2e::RunningService>(folder_->Path());
    ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000));
    ASSERT_TRUE(WaitForHooks(true)) << Describe();
    auto second = std::make_unique<e2e::RunningService>(otherFolder.Path());
    ASSERT_NE(second->Window(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 2; }, 5000))
        << "the second copy's icon is not in the notification area";
    Type("ctrl+q");
    EXPECT_TRUE(Remapped()) << "two copies: " << Describe();

    if (secondExits) {
      // The second copy stopped, the first one replays: its own icon shows it.
      POINT secondIcon{};
      HWND menu = OpenMenuOfCopy(second->ProcessId(), &secondIcon);
      ASSERT_NE(menu, nullptr) << "no icon opens the second copy's menu";
      PickIn(menu, kStop, second->ProcessId());
      probe_->Focus();
      Xdo("keydown F7");
      EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsReplayMagenta).size() == 1; }, 3000));
      const std::vector<POINT> replaying = e2e::TrayIcons(e2e::IsReplayMagenta);
      Xdo("keyup F7");
      ASSERT_EQ(replaying.size(), 1u);
      EXPECT_GT(std::abs(replaying[0].x - secondIcon.x), 10) << "the stopped copy's icon replays";
      // At rest again: the first copy's icon green, the stopped copy's grey.
      std::vector<POINT> grey;
      EXPECT_TRUE(PumpUntil(
          [&] {
            grey = e2e::TrayIcons(e2e::IsStoppedGrey);
            return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1 && grey.size() == 1;
          },
          3000));
      EXPECT_TRUE(grey.size() == 1 && std::abs(grey[0].x - secondIcon.x) <= 10)
          << "the stopped copy's icon is not the grey one";
      menu = OpenMenuOfCopy(second->ProcessId(), nullptr);
      ASSERT_NE(menu, nullptr);
      PickIn(menu, kStart, second->ProcessId());
    }

    e2e::RunningService& leaving = secondExits ? *second : *first;
    e2e::RunningService& staying = secondExits ? *first : *second;
    HWND menu = OpenMenuOfCopy(leaving.ProcessId(), nullptr);
    ASSERT_NE(menu, nullptr) << "no icon opens the leaving copy's menu";
    PickIn(menu, kExit, leaving.ProcessId());
    DWORD code = 1234;
    ASSERT_TRUE(leaving.WaitExit(5000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 3000));
    EXPECT_TRUE(staying.Running());

    Type("ctrl+q");
    EXPECT_TRUE(Remapped()) << "after the other copy's Exit: " << Describe();
    Type("w");
    EXPECT_EQ(probe_->Downs(kVkW), 1) << Describe();
    // The staying copy's menu still offers Stop, not Start.
    menu = OpenMenuOfCopy(staying.ProcessId(), nullptr);
    ASSERT_NE(menu, nullptr);
    std::vector<MenuRow> rows = MenuRows(menu);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kItemCount));
    EXPECT_FALSE(rows[kStart].enabled);
    EXPECT_TRUE(rows[kStop].enabled);
    CloseMenus();

    // The copy that stays is the fixture's service, for TearDown.
    service_ = std::move(secondExits ? first : second);
    if (secondExits) {
      service_.reset();
      PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).empty(); }, 3000);
    }
  }
}

// One service per folder: a second start from the same folder asks the running one to show
// itself, a balloon at its icon, and ends without an icon or hooks of its own; a copy from
// another folder runs beside it.
TEST_F(ServiceE2E, ASecondStartFromTheSameFolderShowsTheFirstAndEnds) {
  const std::string program = folder_->Path() + "TavrelService.exe";
  // The folder spelled another way is the same folder.
  std::string spelled = program;
  CharUpperBuffA(spelled.data(), static_cast<DWORD>(spelled.size()));
  keys_desktop::Process again;
  ASSERT_TRUE(again.Start(keys_desktop::CommandLine({spelled}), folder_->Path().c_str()));
  ASSERT_TRUE(PumpUntil([&] { return !again.Running(); }, 10000)) << "the second start runs on";
  DWORD code = 1234;
  GetExitCodeProcess(again.Handle(), &code);
  EXPECT_EQ(code, 0u);
  std::wstring balloon;
  EXPECT_TRUE(PumpUntil([&] { return (balloon = e2e::BalloonText()) == L"Tavrel is already running"; },
                        10000))
      << "the balloon: \"" << std::string(balloon.begin(), balloon.end()) << "\"";
  EXPECT_EQ(e2e::TrayIcons(e2e::IsIdleGreen).size(), 1u) << "a second icon";
  ASSERT_TRUE(service_->Running());
  Type("ctrl+q");
  EXPECT_TRUE(Remapped()) << "the first copy's hooks: " << Describe();

  e2e::ServiceFolder otherFolder("tavrel-service-e2e-beside");
  {
    e2e::RunningService beside(otherFolder.Path());
    ASSERT_NE(beside.Window(), nullptr) << "the copy from another folder did not start";
    EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 2; }, 5000))
        << "the copy from another folder has no icon";
    EXPECT_TRUE(beside.Running());
    EXPECT_TRUE(service_->Running());
  }
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000));
}

TEST_F(ServiceE2E, ExitAfterStopEndsWithZero) {
  Command(kStop);
  Command(kExit);
  DWORD code = 1234;
  ASSERT_TRUE(service_->WaitExit(5000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 3000));
}

#endif

}  // namespace
