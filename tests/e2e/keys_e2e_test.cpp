// Real key presses (xdotool) through TavrelLib.dll's hooks, run by a host that links the library
// as the service does, into probe windows that record every key message.
#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "SharedState.h"
#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

constexpr std::uint16_t kCtrl = 0x02, kShift = 0x01, kAlt = 0x04;
std::uint32_t C(std::uint16_t vk, std::uint16_t mods = 0) {
  return PackChord({vk, mods});
}

std::string Event(char kind, const std::string& line) {
  std::string event(1, kind);
  event.append(line, line.find(' ') + 1);
  return event;
}

// The probe's log lines as D<vk> and U<vk> (system key messages alike), menu lines as they are.
std::vector<std::string> Normalize(const std::vector<std::string>& lines, std::size_t from,
                                   std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("down ", 0) == 0 || l.rfind("sysdown ", 0) == 0) {
      out.push_back(Event('D', l));
    } else if (l.rfind("up ", 0) == 0 || l.rfind("sysup ", 0) == 0) {
      out.push_back(Event('U', l));
    } else {
      out.push_back(l);
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Shift, Ctrl or Alt pressed and released with no other key pressed between, in the probe's
// messages (D/U and the vk): a gesture to Windows (the input method, the input language).
std::size_t LoneModifiers(const std::vector<std::string>& events) {
  std::vector<std::pair<std::string, bool>> down;  // modifier vk, nothing pressed since
  std::size_t lone = 0;
  for (const std::string& e : events) {
    if (e.size() < 3) continue;
    const std::string vk = e.substr(1);
    const bool modifier = vk == "10" || vk == "11" || vk == "12";
    if (modifier && e[0] == 'D') {
      bool held = false;
      for (const auto& d : down) held = held || d.first == vk;
      if (!held) down.push_back({vk, true});
    } else if (modifier) {
      for (auto it = down.begin(); it != down.end(); ++it) {
        if (it->first != vk) continue;
        lone += it->second;
        down.erase(it);
        break;
      }
    } else if (e[0] == 'D') {
      for (auto& d : down) d.second = false;
    }
  }
  return lone;
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l == text;
  return n;
}

class KeysEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("keys-e2e");
    ASSERT_FALSE(folder_->Path().empty());
    const std::string& dir = folder_->Path();
    ASSERT_TRUE(
        CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir + "TavrelLib.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("keys_host.exe", (dir + "keys_host.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "key_probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "other_probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA((dir + "Schemes").c_str(), nullptr));
    ASSERT_TRUE(WriteScheme(dir + "Schemes\\probe.kbs", dir + "key_probe.exe",
                            {
                                {C('B', kCtrl), {C(0x24), C(0x23, kShift)}, "worked example"},
                                {C(0x71), {C(0x74, kAlt)}, "F2 to Alt+F5"},
                                {C('X', kCtrl | kShift), {C('Y')}, ""},
                                {C('X', kShift), {C('Z')}, ""},
                                {C('M', kCtrl), {C('N', kCtrl)}, ""},
                                {C('Q', kAlt), {C('B')}, ""},
                                {C('K', kCtrl), {}, "no targets"},
                            }));
    hostLog_ = dir + "host.log";
    host_ = new Process;
    ASSERT_TRUE(host_->Start(CommandLine({dir + "keys_host.exe", hostLog_})));
    const int ready = WaitForLine(hostLog_, "ready", 15000);
    ASSERT_GE(ready, 0);
    ASSERT_EQ(ReadLines(hostLog_)[ready], "ready 1");
    // StartHook rebuilt the index from the folder beside the library copy.
    ASSERT_NE(GetFileAttributesA((dir + "Schemes\\Schemes.lst").c_str()), INVALID_FILE_ATTRIBUTES);
  }

  static void TearDownTestSuite() {
    if (host_) {
      if (HWND w = FindProcessWindow(host_->Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
      if (host_->WaitExit(10000)) {
        EXPECT_GE(WaitForLine(hostLog_, "stopped 0", 1000), 0);
      }
      delete host_;
      host_ = nullptr;
    }
    delete folder_;
    folder_ = nullptr;
  }

  void TearDown() override {
    for (Probe& p : probes_) {
      if (HWND w = FindProcessWindow(p.process.Id(), "TavrelKeyProbe"))
        PostMessageA(w, WM_CLOSE, 0, 0);
      p.process.WaitExit(5000);
    }
    probes_.clear();
  }

  struct Probe {
    Process process;
    std::string log;
    HWND window = nullptr;
  };

  // Starts a probe (in front once its log says ready).
  Probe& StartProbe(const char* exe, const char* log, const char* option = "--menu") {
    probes_.emplace_back();
    Probe& p = probes_.back();
    p.log = folder_->Join(log);
    EXPECT_TRUE(p.process.Start(CommandLine({folder_->Join(exe), p.log, option})));
    EXPECT_GE(WaitForLine(p.log, "ready", 15000), 0) << "the probe did not come to the front";
    p.window = FindProcessWindow(p.process.Id(), "TavrelKeyProbe");
    return p;
  }

  // Types, then an unmapped sentinel key (F11); answers what the probe got before the
  // sentinel, and how many 1025 and 1026 the host got meanwhile.
  struct Typed {
    std::vector<std::string> events;
    std::size_t started = 0, finished = 0;
  };
  Typed Type(Probe& p, const std::string& keys) {
    const std::size_t before = ReadLines(p.log).size();
    const std::vector<std::string> hostBefore = ReadLines(hostLog_);
    Xdotool("key F11");
    const int first = WaitForLine(p.log, "up 7A", 5000, before);
    EXPECT_GE(first, 0) << "the probe got no key at all; its log:\n" << Joined(ReadLines(p.log));
    Xdotool(keys);
    Xdotool("key F11");
    const int sentinel = WaitForLine(p.log, "up 7A", 5000, first + 1);
    EXPECT_GE(sentinel, 0) << "the sentinel did not arrive";
    Typed t;
    const std::vector<std::string> lines = ReadLines(p.log);
    // Without the sentinel's press line.
    t.events = Normalize(lines, first + 1, sentinel >= 0 ? sentinel - 1 : lines.size());
    const std::vector<std::string> host = ReadLines(hostLog_);
    const std::vector<std::string> added(host.begin() + hostBefore.size(), host.end());
    t.started = CountLines(added, "1025");
    t.finished = CountLines(added, "1026");
    return t;
  }

  static TempFolder* folder_;
  static Process* host_;
  static std::string hostLog_;
  std::list<Probe> probes_;  // references stay valid as probes are added
};

TempFolder* KeysEndToEnd::folder_ = nullptr;
Process* KeysEndToEnd::host_ = nullptr;
std::string KeysEndToEnd::hostLog_;

struct Scenario {
  const char* name;
  const char* keys;      // xdotool arguments; right-hand modifiers by keycode (62 Shift_R,
                         // 105 Control_R, 108 Alt_R): their names would press both hands
  const char* expected;  // the probe's messages, D/U and the vk
  std::size_t replays;
};

TEST_F(KeysEndToEnd, MappedChordsArriveReplayedAndOthersUnchanged) {
  const Scenario scenarios[] = {
      {"worked example", "keydown ctrl key b keyup ctrl",
       "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11", 1},
      {"worked example, right Ctrl", "keydown 105 key b keyup 105",
       "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11", 1},
      {"F2 to Alt+F5", "key F2", "D12 D74 U74 U12 U71", 1},
      {"Ctrl+Shift+X to Y", "keydown ctrl keydown shift key x keyup shift keyup ctrl",
       "D11 D10 DE8 UE8 U11 U10 D59 U59 D11 D10 DE8 UE8 U58 U10 U11", 1},
      {"Shift+X to Z", "keydown shift key x keyup shift", "D10 DE8 UE8 U10 D5A U5A D10 DE8 UE8 U58 U10", 1},
      {"right Shift+X to Z", "keydown 62 key x keyup 62", "D10 DE8 UE8 U10 D5A U5A D10 DE8 UE8 U58 U10", 1},
      // Alt let go before Q: the user's own release follows the replay's re-press at once.
      {"Alt+Q to B, Alt released first", "keydown alt keydown q keyup alt keyup q",
       "D12 DE8 UE8 U12 D42 U42 D12 DE8 UE8 U12 U51", 1},
      {"Alt+Q to B, right Alt", "keydown 108 key q keyup 108",
       "D12 DE8 UE8 U12 D42 U42 D12 DE8 UE8 U51 U12", 1},
      {"same modifiers", "keydown ctrl key m keyup ctrl", "D11 D4E U4E U4D U11", 1},
      {"Alt+Q to B, no menu", "keydown alt key q keyup alt",
       "D12 DE8 UE8 U12 D42 U42 D12 DE8 UE8 U51 U12", 1},
      {"unmapped keys", "key k keydown ctrl key j keyup ctrl", "D4B U4B D11 D4A U4A U11", 0},
      {"mapping without targets", "keydown ctrl key k keyup ctrl", "D11 D4B U4B U11", 0},
      // With a Windows key held a chord is the user's Windows shortcut, whichever hand.
      {"Win+Ctrl+B passes", "keydown super keydown ctrl key b keyup ctrl keyup super",
       "D5B D11 D42 U42 U11 U5B", 0},
      {"right Win+F2 passes", "keydown 134 key F2 keyup 134", "D5C D71 U71 U5C", 0},
  };
  Probe& probe = StartProbe("key_probe.exe", "probe.log");
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const Typed t = Type(probe, s.keys);
    EXPECT_EQ(t.events, Split(s.expected));
    EXPECT_EQ(LoneModifiers(t.events), 0u) << Joined(t.events);
    EXPECT_EQ(t.started, s.replays);
    EXPECT_EQ(t.finished, s.replays);
    EXPECT_EQ(ModifiersDown(), "");
    // A row that left a modifier down fails alone: the next one starts from a clean keyboard.
    ReleaseModifiers();
  }
}

TEST_F(KeysEndToEnd, ReplayedNavigationKeysArriveAsExtendedKeys) {
  // Without the flag, Windows would take Home and End for the keypad's 7 and 1.
  Probe& p = StartProbe("key_probe.exe", "extended.log", "--extended");
  const std::size_t before = ReadLines(p.log).size();
  Xdotool("keydown ctrl key b keyup ctrl");
  Xdotool("key F11");
  ASSERT_GE(WaitForLine(p.log, "up 7A", 5000, before), 0) << Joined(ReadLines(p.log));
  const std::vector<std::string> all = ReadLines(p.log);
  const std::vector<std::string> lines(all.begin() + before, all.end());
  for (const char* line : {"down 24 ext", "up 24 ext", "down 23 ext", "up 23 ext"}) {
    EXPECT_EQ(CountLines(lines, line), 1u) << line << " in\n" << Joined(lines);
  }
  // The generic modifiers are sent as the main keyboard's.
  EXPECT_EQ(CountLines(lines, "down 10"), 1u) << Joined(lines);
  EXPECT_EQ(CountLines(lines, "down 10 ext"), 0u) << Joined(lines);
  EXPECT_EQ(ModifiersDown(), "");
}

TEST_F(KeysEndToEnd, SwitchingToAProgramWithoutSchemeStopsAndBackRestarts) {
  const std::string remapped = "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11";
  const std::string plain = "D11 D42 U42 U11";
  Probe& a = StartProbe("key_probe.exe", "a.log");
  EXPECT_EQ(Type(a, "keydown ctrl key b keyup ctrl").events, Split(remapped));
  Probe& b = StartProbe("other_probe.exe", "b.log");
  const Typed inB = Type(b, "keydown ctrl key b keyup ctrl");
  EXPECT_EQ(inB.events, Split(plain));
  EXPECT_EQ(inB.started, 0u);
  // Back to the first program: no activation message arrives under Wine, so this is the
  // keyboard side noticing the window in front.
  const std::size_t logged = ReadLines(a.log).size();
  ASSERT_TRUE(PostMessageA(a.window, WM_APP + 1, 0, 0));
  ASSERT_GE(WaitForLine(a.log, "front", 5000, logged), 0) << "the first probe did not come back";
  const Typed backInA = Type(a, "keydown ctrl key b keyup ctrl");
  EXPECT_EQ(backInA.events, Split(remapped));
  EXPECT_EQ(backInA.started, 1u);
  EXPECT_EQ(backInA.finished, 1u);
  EXPECT_EQ(ModifiersDown(), "");
}

// The pause chord as a user types it: Ctrl+Alt+Pause (which the hook sees as Ctrl+Alt+Break)
// lets a mapped chord through as typed, and pressing it again maps it again. The chord itself
// never arrives, and its modifiers are no lone taps.
TEST_F(KeysEndToEnd, ThePauseChordLetsMappedChordsThroughUntilPressedAgain) {
  const std::string chord = "keydown ctrl keydown alt key Pause keyup alt keyup ctrl";
  const std::string remapped =
      "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11";
  Probe& probe = StartProbe("key_probe.exe", "pause.log");
  const std::size_t logged = ReadLines(hostLog_).size();
  const Typed pause = Type(probe, chord);
  EXPECT_EQ(pause.events, Split("D11 D12 DE8 UE8 U12 U11")) << Joined(pause.events);
  EXPECT_GE(WaitForLine(hostLog_, "paused", 5000, logged), 0);
  const Typed passed = Type(probe, "keydown ctrl key b keyup ctrl key F2");
  EXPECT_EQ(passed.events, Split("D11 D42 U42 U11 D71 U71"));
  EXPECT_EQ(passed.started, 0u);

  const Typed resume = Type(probe, chord);
  EXPECT_EQ(resume.events, Split("D11 D12 DE8 UE8 U12 U11")) << Joined(resume.events);
  EXPECT_GE(WaitForLine(hostLog_, "resumed", 5000, logged), 0);
  const Typed mapped = Type(probe, "keydown ctrl key b keyup ctrl");
  EXPECT_EQ(mapped.events, Split(remapped));
  EXPECT_EQ(LoneModifiers(pause.events) + LoneModifiers(resume.events), 0u);
  EXPECT_EQ(ModifiersDown(), "");
  ReleaseModifiers();
}

// The shared block outlives a service while any process holds it, so a new start may find a
// publication from an earlier run: this program, with a scheme file that the rebuilt index no
// longer names. The probe is in front before the hooks start, so no activation follows; the
// first key must still follow the scheme of the index just rebuilt.
TEST(KeysStaleBlock, FirstKeyAfterStartFollowsTheRebuiltIndex) {
  TempFolder folder("keys-stale");
  const std::string dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir + "TavrelLib.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA("keys_host.exe", (dir + "keys_host.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "key_probe.exe").c_str(), FALSE));
  ASSERT_TRUE(CreateDirectoryA((dir + "Schemes").c_str(), nullptr));
  ASSERT_TRUE(WriteScheme(dir + "Schemes\\probe.kbs", dir + "key_probe.exe",
                          {{C('B', kCtrl), {C(0x24)}, "now: Home"}}));
  // The earlier run's scheme, for a program that no longer has one here.
  ASSERT_TRUE(WriteScheme(dir + "stale.kbs", dir + "key_probe.exe",
                          {{C('B', kCtrl), {C(0x23)}, "before: End"}}));

  // This process holds the block and leaves it as the earlier run did.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kSharedStateSize, kSharedStateName);
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  SharedState block(view);

  Process probe;
  const std::string probeLog = dir + "probe.log";
  ASSERT_TRUE(probe.Start(CommandLine({dir + "key_probe.exe", probeLog})));
  ASSERT_GE(WaitForLine(probeLog, "ready", 15000), 0) << "the probe did not come to the front";
  block.Publish(dir + "key_probe.exe", dir + "stale.kbs");

  Process host;
  const std::string hostLog = dir + "host.log";
  ASSERT_TRUE(host.Start(CommandLine({dir + "keys_host.exe", hostLog})));
  ASSERT_GE(WaitForLine(hostLog, "ready 1", 15000), 0);

  const std::size_t before = ReadLines(probeLog).size();
  Xdotool("keydown ctrl key b keyup ctrl key F11");
  const int sentinel = WaitForLine(probeLog, "up 7A", 10000, before);
  ASSERT_GE(sentinel, 0) << "the keys did not arrive:\n" << Joined(ReadLines(probeLog));
  const std::vector<std::string> got = Normalize(ReadLines(probeLog), before, sentinel - 1);
  EXPECT_EQ(got, Split("D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U42 U11"));
  EXPECT_EQ(block.SchemePath(), dir + "Schemes\\probe.kbs");
  ReleaseModifiers();

  if (HWND w = FindProcessWindow(host.Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(host.WaitExit(10000));
  if (HWND w = FindProcessWindow(probe.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
  probe.WaitExit(5000);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

}  // namespace
