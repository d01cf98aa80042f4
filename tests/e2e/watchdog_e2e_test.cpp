// The keyboard hook's watchdog and the session notifications, with the real TavrelService.exe on
// the Wine desktop. Wine never removes a hook itself, so the service runs with its test seam on:
// its hook thread then unhooks itself and tells nobody (as Windows does to a hook that overran
// its time), or stops answering for a while (as on a busy machine). Keys come from xdotool into a
// probe program (key_probe.exe, which logs every key message), which has the scheme
// Ctrl+Q -> Z, F7 -> Y. (A probe window of this program would not do: Wine was seen to lose
// keys that another process's hook let through to this program.)
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "service_e2e_support.h"

namespace {

using e2e::Pump;
using e2e::PumpUntil;

constexpr WPARAM kSeamDrop = 1, kSeamHang = 2;

class Watchdog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", "1");  // inherited by the service
    folder_ = new e2e::ServiceFolder("tavrel-watchdog-e2e");
    folder_->CopyIn(e2e::ProgramDir() + "key_probe.exe", "probe.exe");
    folder_->WriteScheme("probe.kbs", folder_->Path() + "probe.exe",
                         {{PackChord({'Q', kModCtrl}), {PackChord({'Z', 0})}, "Q to Z"},
                          {PackChord({VK_F7, 0}), {PackChord({'Y', 0})}, "F7 to Y"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr);
  }

  void SetUp() override {
    folder_->Remove("Schemes\\Tavrel.log");
    service_ = std::make_unique<e2e::RunningService>(folder_->Path());
    ASSERT_NE(service_->Window(), nullptr);
    probeLog_ = folder_->Path() + "probe.log";
    probe_ = std::make_unique<keys_desktop::Process>();
    ASSERT_TRUE(probe_->Start(keys_desktop::CommandLine({folder_->Path() + "probe.exe", probeLog_,
                                                        "--quiet"})));
    ASSERT_GE(keys_desktop::WaitForLine(probeLog_, "ready", 15000), 0);
    FrontProbe();
    ASSERT_TRUE(PumpUntil([&] { return (watch_ = WatchWindow()) != nullptr; }, 10000))
        << "no watchdog window";
    ASSERT_TRUE(TypeF7UntilReplayed(10000).replayed) << "the hooks did not come on";
  }

  void TearDown() override {
    keys_desktop::ReleaseModifiers();
    service_.reset();
    if (HWND w = keys_desktop::FindProcessWindow(probe_->Id(), "TavrelKeyProbe")) {
      PostMessageA(w, WM_CLOSE, 0, 0);
    }
    probe_->WaitExit(5000);
    probe_.reset();
    PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 3000);
  }

  // The probe in front with the X focus (a box of the service may have taken it).
  void FrontProbe() {
    if (HWND w = keys_desktop::FindProcessWindow(probe_->Id(), "TavrelKeyProbe")) {
      const std::size_t from = keys_desktop::ReadLines(probeLog_).size();
      PostMessageA(w, WM_APP + 1, 0, 0);
      keys_desktop::WaitForLine(probeLog_, "front", 5000, from);
    }
    keys_desktop::FocusXWindow("probe.exe");
  }

  HWND WatchWindow() const { return FindMessageWindow("TavrelHookWatch"); }
  HWND FindMessageWindow(const char* className) const {
    HWND w = nullptr;
    while ((w = FindWindowExA(HWND_MESSAGE, w, className, nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == service_->ProcessId()) return w;
    }
    return nullptr;
  }
  void Seam(WPARAM what, LPARAM value = 0) {
    static const UINT message = RegisterWindowMessageA("TavrelHookTestSeam");
    ASSERT_TRUE(PostMessageA(watch_, message, what, value));
    Pump(100);
  }

  // After the keys of the set-up the watchdog looks again a few times, then sleeps until the
  // next key: from then on, the first key it hears wakes it.
  void LetTheWatchdogSleep() { Pump(2 * 2000 + 500); }

  // The probe's key lines from line `from` on, as D<vk> and U<vk> (hex).
  std::vector<std::string> Keys(std::size_t from) const {
    std::vector<std::string> out;
    const std::vector<std::string> lines = keys_desktop::ReadLines(probeLog_);
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      const std::size_t at = l.rfind("sys", 0) == 0 ? 3 : 0;
      if (l.compare(at, 5, "down ") == 0) out.push_back(std::string(1, 'D').append(l, at + 5));
      if (l.compare(at, 3, "up ") == 0) out.push_back(std::string(1, 'U').append(l, at + 3));
    }
    return out;
  }
  static int Count(const std::vector<std::string>& keys, const char* key) {
    return static_cast<int>(std::count(keys.begin(), keys.end(), std::string(key)));
  }
  // Types keys, then F11 (unmapped); answers the probe's keys before F11's release.
  std::vector<std::string> Type(const std::string& keys) {
    const std::size_t from = keys_desktop::ReadLines(probeLog_).size();
    keys_desktop::Xdotool(keys + " key F11");
    std::vector<std::string> got;
    PumpUntil([&] { got = Keys(from); return Count(got, "U7A") > 0; }, 5000);
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](const std::string& k) { return k == "D7A" || k == "U7A"; }),
              got.end());
    return got;
  }

  struct Typed {
    bool replayed = false;
    int unmapped = 0;         // F7s that arrived as F7
    DWORD firstUnmapped = 0;  // when the first of them was typed
    DWORD replayedAt = 0;     // when the first Y arrived
  };
  // Types F7 every 100 ms until one arrives replayed as Y.
  Typed TypeF7UntilReplayed(DWORD timeoutMs) {
    Typed t;
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < timeoutMs) {
      const std::size_t from = keys_desktop::ReadLines(probeLog_).size();
      const DWORD typed = GetTickCount();
      keys_desktop::Xdotool("key F7");
      std::vector<std::string> got;
      PumpUntil([&] { got = Keys(from); return Count(got, "U76") + Count(got, "U59") > 0; }, 5000);
      if (Count(got, "D76") > 0 && t.unmapped++ == 0) t.firstUnmapped = typed;
      if (Count(got, "D59") > 0) {
        t.replayed = true;
        t.replayedAt = GetTickCount();
        return t;
      }
      Pump(100);
    }
    return t;
  }

  // Ctrl+Q once: Z arrives exactly once (never by two hooks), Q never, and nothing stays down.
  void ExpectOneReplay() {
    const std::vector<std::string> got = Type("keydown ctrl key q keyup ctrl key F7");
    EXPECT_EQ(Count(got, "D5A"), 1);
    EXPECT_EQ(Count(got, "D51"), 0);
    EXPECT_EQ(Count(got, "D59"), 1) << "F7 after it, replayed once too";
    EXPECT_EQ(Count(got, "D11"), Count(got, "U11"));
    EXPECT_EQ(keys_desktop::ModifiersDown(), "");
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(folder_->Path() + "Schemes\\Tavrel.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The About box's text, read from the service's message box, which is then closed.
  std::wstring AboutText() {
    PostMessageW(service_->Window(), WM_COMMAND, 40005, 0);
    HWND box = nullptr;
    PumpUntil([&] { return (box = e2e::FindVisibleWindow(service_->ProcessId(), L"#32770",
                                                          L"About")) != nullptr; },
              5000);
    if (!box) return L"(no About box)";
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    PumpUntil([&] { return !IsWindow(box); }, 5000);
    FrontProbe();
    return text;
  }

  static e2e::ServiceFolder* folder_;
  std::unique_ptr<e2e::RunningService> service_;
  std::unique_ptr<keys_desktop::Process> probe_;
  std::string probeLog_;
  HWND watch_ = nullptr;
};

e2e::ServiceFolder* Watchdog::folder_ = nullptr;

TEST_F(Watchdog, AHookRemovedSilentlyRemapsAgainWithinTwoSeconds) {
  EXPECT_NE(AboutText().find(L"restored 0\u00D7"), std::wstring::npos);
  LetTheWatchdogSleep();
  Seam(kSeamDrop);
  const Typed t = TypeF7UntilReplayed(10000);
  ASSERT_TRUE(t.replayed) << "never remapped again";
  ASSERT_GT(t.unmapped, 0) << "the seam did not drop the hook";
  EXPECT_LT(t.replayedAt - t.firstUnmapped, 2000u);
  ExpectOneReplay();
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("keyboard hook re-installed (now first), 1\xC3\x97 since the start: keys "
                        "went unseen for "),
            std::string::npos)
      << log[0];
  EXPECT_NE(AboutText().find(L"Keyboard hook restored 1\u00D7 since the start."),
            std::wstring::npos);
  // The green picture: the hooks run.
  EXPECT_EQ(e2e::TrayIcons(e2e::IsIdleGreen).size(), 1u);
}

// A hook thread that stops answering for longer than the hooks' time limit: keys pass unmapped
// meanwhile; once it answers again it gets exactly one new hook, and the old one is gone.
TEST_F(Watchdog, AHungHookIsReinstalledOnceAndReplaysOnce) {
  LetTheWatchdogSleep();
  Seam(kSeamHang, 3000);
  const Typed t = TypeF7UntilReplayed(15000);
  ASSERT_TRUE(t.replayed);
  EXPECT_GT(t.unmapped, 0) << "the hook did not hang";
  ExpectOneReplay();
  // Keys for a few seconds more: no second re-install.
  for (int i = 0; i < 4; ++i) {
    ExpectOneReplay();
    Pump(700);
  }
  EXPECT_EQ(LogLines().size(), 1u);
}

// A hook thread that hangs for longer than the watchdog waits for its answer: the re-install
// goes to that very thread, so after 5 s the service says so (the grey picture, a line in the
// log), and Start makes new threads that remap again. The old thread, once it wakes, takes
// nothing from them: every chord is still replayed once.
TEST_F(Watchdog, AHookThreadThatHangsIsReportedAndStartMakesNewThreads) {
  LetTheWatchdogSleep();
  constexpr DWORD kHangMs = 16000;
  const DWORD hangFrom = GetTickCount();
  Seam(kSeamHang, kHangMs);
  const Typed t = TypeF7UntilReplayed(1500);
  EXPECT_FALSE(t.replayed) << "the hook did not hang";
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsStoppedGrey).size() == 1; }, 12000))
      << "the hang was not shown";
  std::vector<std::string> log;
  PumpUntil([&] { return !(log = LogLines()).empty(); }, 3000);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" keyboard hook hung: its thread has not answered for 5 s, so the service "
                        "is stopped (Start starts the hook anew, on new threads)."),
            std::string::npos)
      << log[0];
  // The fixture's own condition: the start must come while the old thread still hangs.
  ASSERT_LT(GetTickCount() - hangFrom, kHangMs - 4000) << "the old thread woke too soon";

  PostMessageW(service_->Window(), WM_COMMAND, 40001, 0);  // Start
  EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 5000));
  FrontProbe();
  ASSERT_TRUE(TypeF7UntilReplayed(5000).replayed) << "the new threads do not remap";
  ExpectOneReplay();
  // The old thread wakes.
  Pump(static_cast<DWORD>(std::max<long>(0, static_cast<long>(kHangMs + 1000) -
                                                static_cast<long>(GetTickCount() - hangFrom))));
  ExpectOneReplay();
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(e2e::TrayIcons(e2e::IsIdleGreen).size(), 1u);
}

// The lock screen, the secure desktop and another session hide keys from the hook; so may a
// resume. Each notification arrives while the user holds Ctrl with a replay of Ctrl+Q under way:
// the replay ends (the picture turns green while Q is still down), and Ctrl+Q afterwards
// replays once, with nothing left down. The hook was alive throughout: nothing is re-installed.
TEST_F(Watchdog, SessionAndResumeNotificationsEndAReplayAndKeepTheHook) {
  struct Note {
    UINT message;
    WPARAM code;
  };
  for (const Note note : {Note{WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK},
                          Note{WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT},
                          Note{WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT},
                          Note{WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
                          Note{WM_POWERBROADCAST, PBT_APMRESUMESUSPEND}}) {
    SCOPED_TRACE(note.code);
    const std::size_t from = keys_desktop::ReadLines(probeLog_).size();
    keys_desktop::Xdotool("keydown ctrl keydown q");
    EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsReplayMagenta).size() == 1; }, 3000));
    SendMessageW(service_->Window(), note.message, note.code, 0);
    EXPECT_TRUE(PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 3000))
        << "the replay did not end";
    Type("keyup q keyup ctrl");
    const std::vector<std::string> got = Keys(from);
    EXPECT_EQ(Count(got, "D5A"), 1);
    EXPECT_EQ(Count(got, "D51"), 0);
    EXPECT_EQ(Count(got, "D11"), Count(got, "U11"));
    ExpectOneReplay();
  }
  Pump(1500);
  EXPECT_TRUE(LogLines().empty()) << "re-installed a live hook: " << LogLines()[0];
}

// A resume while the hook is gone: the check that the notification makes finds it gone and puts
// a new one in, before any key is typed.
TEST_F(Watchdog, AResumeFindsAHookThatIsGone) {
  LetTheWatchdogSleep();
  Seam(kSeamDrop);
  SendMessageW(service_->Window(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  EXPECT_TRUE(PumpUntil([&] { return LogLines().size() == 1; }, 3000)) << "no re-install";
  ExpectOneReplay();
}

// Ctrl let go while the hook is gone: the translator saw its press and never its release. The
// re-install reads the held keys afresh, so a plain Q afterwards is Q, not the mapped Ctrl+Q.
TEST_F(Watchdog, AModifierLetGoWhileTheHookWasGoneIsNotHeldAfterTheReinstall) {
  LetTheWatchdogSleep();
  const std::size_t from = keys_desktop::ReadLines(probeLog_).size();
  keys_desktop::Xdotool("keydown ctrl");
  ASSERT_TRUE(PumpUntil([&] { return Count(Keys(from), "D11") > 0; }, 3000));
  Seam(kSeamDrop);
  Pump(500);  // later than the slack after Ctrl's press, the hook's last stamp
  keys_desktop::Xdotool("keyup ctrl");
  ASSERT_TRUE(PumpUntil([&] { return LogLines().size() == 1; }, 5000)) << "no re-install";
  const std::vector<std::string> got = Type("key q");
  EXPECT_EQ(Count(got, "D51"), 1) << "Q did not arrive as Q";
  EXPECT_EQ(Count(got, "D5A"), 0) << "replayed as Ctrl+Q";
  EXPECT_EQ(keys_desktop::ModifiersDown(), "");
  ExpectOneReplay();
}

// The library's word that a replay went in only in part (input was blocked for the rest, and
// what it had pressed was let go): one line in the log, with the figures.
TEST_F(Watchdog, AReplayThatWentInOnlyInPartIsRecordedInTheLog) {
  ASSERT_TRUE(PostMessageW(service_->Window(), WM_USER + 5, 2, 6));
  std::vector<std::string> lines;
  PumpUntil([&] { return !(lines = LogLines()).empty(); }, 5000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" a replay went in only in part (2 of 6 key events; input was blocked)"),
            std::string::npos)
      << lines[0];
}

}  // namespace
