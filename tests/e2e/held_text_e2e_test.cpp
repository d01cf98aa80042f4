// Keys that act as another key while held, texts typed as characters, keys tapped or held and
// chords of two steps, through the real TavrelService.exe and TavrelLib.dll on the Wine desktop:
// real key presses (xdotool) into probe programs, three with schemes (two written in the text
// form) and one without.
#include <windows.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "CodePageWin.h"
#include "SchemeText.h"
#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

constexpr std::uint16_t kCapital = 0x14, kVkControl = 0x11, kF2 = 0x71, kF8 = 0x77;
std::uint32_t C(std::uint16_t vk, std::uint16_t mods = 0) { return PackChord({vk, mods}); }

// Typed with Ctrl+Shift+M: Chinese, a full-width comma, a character beyond the 16-bit range
// (a surrogate pair) and a line end.
const std::u16string kText = u"你好，世界\U0001F600\n";

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The probe's key lines without Caps Lock's own state (bit 200): the X server keeps a Caps Lock
// lock of its own, which it toggles at each press before any hook sees it, and Wine brings the
// Windows state in line with it at the next other key by sending Caps Lock through the hooks
// once more. Windows has no such second state. So the test compares the keys and modifiers
// exactly and Caps Lock's state only where it must have settled.
std::string WithoutCapsState(std::string line, bool& capsOn) {
  capsOn = false;
  const std::size_t at = line.find(" s=");
  if (at == std::string::npos || line.size() < at + 6) return line;
  const unsigned state = static_cast<unsigned>(std::strtoul(line.c_str() + at + 3, nullptr, 16));
  capsOn = (state & 0x200) != 0;
  char bits[8];
  std::snprintf(bits, sizeof bits, "%03X", state & 0x1FF);
  return line.replace(at + 3, 3, bits);
}

// Keys typed (xdotool) and what the probe logs for them.
struct KeysCase {
  const char* name;
  const char* keys;
  const char* expected;
};

class HeldAndTextEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir_ + "TavrelLib.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_SERVICE_PATH).c_str(), (dir_ + "TavrelService.exe").c_str(),
                          FALSE));
    for (const char* sub : {"Schemes", "a", "b", "c", "d"}) {
      ASSERT_TRUE(CreateDirectoryA((dir_ + sub).c_str(), nullptr)) << sub;
    }
    for (const char* copy : {"a\\key_probe.exe", "b\\other_probe.exe", "c\\tap_probe.exe",
                             "d\\steps_probe.exe"}) {
      ASSERT_TRUE(CopyFileA("key_probe.exe", (dir_ + copy).c_str(), FALSE)) << copy;
    }
    KeyMapping text{C('M', kModCtrl | kModShift | kModText), {}, "a text"};
    for (char16_t u : kText) text.targets.push_back(C(u, kModText));
    ASSERT_TRUE(WriteScheme(dir_ + "Schemes\\a.kbs", dir_ + "a\\key_probe.exe",
                            {{C(kCapital, kModHeld), {C(kVkControl, kModHeld)}, "Caps Lock as Ctrl"},
                             {C(kF8, kModHeld), {C(kVkControl, kModHeld)}, "F8 as Ctrl"},
                             {C('B', kModCtrl), {C(kF2)}, "a chord under the held Ctrl"},
                             text}));
    // F7 rather than Caps Lock: the X server's own Caps Lock lock would add Wine's Caps Lock
    // events to the keys compared. The tap time is well above xdotool's pace and below the X
    // server's repeat delay (660 ms).
    ParsedScheme tap;
    std::vector<TextError> errors;
    ParseSchemeText("F7 = TAP Esc, Held Left Ctrl after 250 ms \"Esc tapped, Ctrl held\"\n",
                    AnsiCodePage(), tap, errors);
    ASSERT_TRUE(errors.empty()) << errors[0].message;
    ASSERT_TRUE(WriteScheme(dir_ + "Schemes\\c.kbs", dir_ + "c\\tap_probe.exe", tap.mappings));
    ParsedScheme steps;
    ParseSchemeText("Ctrl+K, Ctrl+C = Home, Shift+End \"Comment the line\"\n", AnsiCodePage(),
                    steps, errors);
    ASSERT_TRUE(errors.empty()) << errors[0].message;
    ASSERT_TRUE(WriteScheme(dir_ + "Schemes\\d.kbs", dir_ + "d\\steps_probe.exe", steps.mappings));
    ASSERT_TRUE(service_.Start(CommandLine({dir_ + "TavrelService.exe"}), dir_.c_str()));
    for (int i = 0; i < 300 && !FindProcessWindow(service_.Id(), "TavrelService"); ++i) Sleep(50);
    ASSERT_NE(FindProcessWindow(service_.Id(), "TavrelService"), nullptr);
    for (int i = 0; i < 300 && GetFileAttributesA((dir_ + "Schemes\\Schemes.lst").c_str()) ==
                                   INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(50);
    }
  }

  void TearDown() override {
    for (Probe& p : probes_) {
      if (HWND w = FindProcessWindow(p.process.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
      p.process.WaitExit(5000);
    }
    probes_.clear();
    if (HWND w = FindProcessWindow(service_.Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
    service_.WaitExit(10000);
    ReleaseModifiers();
  }

  struct Probe {
    Process process;
    std::string log;
  };

  Probe& Start(const std::string& exe) {
    probes_.emplace_back();
    Probe& p = probes_.back();
    p.log = dir_ + std::to_string(probes_.size()) + ".log";
    EXPECT_TRUE(p.process.Start(CommandLine({dir_ + exe, p.log, "--state", "--chars"})));
    EXPECT_GE(WaitForLine(p.log, "ready", 15000), 0) << exe << " did not start";
    const std::size_t slash = exe.find('\\');
    FocusXWindow(exe.substr(slash + 1));
    return p;
  }

  // The keys between two unmapped sentinels (F11), as the probe logged them.
  std::vector<std::string> Type(Probe& p, const std::string& keys) {
    const std::size_t before = ReadLines(p.log).size();
    Xdotool("key F11");
    const int first = WaitForLine(p.log, "up 7A", 5000, before);
    EXPECT_GE(first, 0) << "no key arrived:\n" << Joined(ReadLines(p.log));
    Xdotool(keys + " key F11");
    const int sentinel = WaitForLine(p.log, "up 7A", 5000, first + 1);
    EXPECT_GE(sentinel, 0) << "the sentinel did not arrive:\n" << Joined(ReadLines(p.log));
    const std::vector<std::string> lines = ReadLines(p.log);
    if (first < 0 || sentinel < 0) return {};
    return std::vector<std::string>(lines.begin() + first + 1, lines.begin() + sentinel - 1);
  }

  TempFolder folder_{"held-text-e2e"};
  const std::string dir_ = folder_.Path();
  Process service_;
  std::list<Probe> probes_;
};

TEST_F(HeldAndTextEndToEnd, CapsLockActsAsCtrlWhereTheSchemeSaysSoAndAsItselfElsewhere) {
  // The program without a scheme gets Caps Lock, which turns Caps Lock on (for the X server and
  // Wine alike: while the key is held below, the two agree and Wine sends nothing of its own).
  Probe& b = Start("b\\other_probe.exe");
  const std::vector<std::string> plain = Type(b, "key Caps_Lock");
  ASSERT_EQ(plain.size(), 2u) << Joined(plain);
  EXPECT_EQ(plain[0].substr(0, 7), "down 14");
  EXPECT_EQ(plain[1].substr(0, 5), "up 14");

  Probe& a = Start("a\\key_probe.exe");
  // There Caps Lock is Ctrl, and its lock, on from the other program, goes off first: our tap of
  // Caps Lock arrives, then Ctrl, and T after it is a small t. (The X server's lock stays while
  // the key is held and lets go at its release: the two states agree again at the release, and
  // Wine sends nothing of its own. A Caps Lock held with chords typed meanwhile would have
  // them disagree: F8 as Ctrl stands for it below.)
  std::vector<bool> capsOn;
  std::vector<std::string> lines;
  for (const std::string& l : Type(a, "keydown Caps_Lock keyup Caps_Lock key t")) {
    bool on = false;
    lines.push_back(WithoutCapsState(l, on));
    capsOn.push_back(on);
  }
  EXPECT_EQ(Joined(lines),
            "down 14 s=000\n"
            "up 14 s=000\n"
            "down 11 s=022\n"
            "up 11 s=000\n"
            "down 54 s=000\n"
            "up 54 s=000\n");
  ASSERT_FALSE(capsOn.empty());
  EXPECT_FALSE(capsOn.back()) << "the lock is still on";

  // Held with Shift and T: Ctrl+Shift+T; with B: the chord Ctrl+B, replayed with the held Ctrl
  // let go (T came between: no tap of the unused key first) and pressed again.
  const std::string expected =
      "down 11 s=022\n"
      "down 10 s=02B\n"
      "down 54 s=02B\n"
      "up 54 s=02B\n"
      "up 10 s=022\n"
      "up 11 s=000\n"
      "down 71 s=000\n"
      "up 71 s=000\n"
      "down 11 s=022\n"
      "down E8 s=022\n"
      "up E8 s=022\n"
      "up 42 s=022\n"
      "up 11 s=000\n";
  lines.clear();
  capsOn.clear();
  for (const std::string& l :
       Type(a, "keydown F8 keydown shift key t keyup shift key b keyup F8")) {
    bool on = false;
    lines.push_back(WithoutCapsState(l, on));
    capsOn.push_back(on);
  }
  EXPECT_EQ(Joined(lines), expected);
  for (std::size_t i = 0; i < capsOn.size(); ++i) {
    EXPECT_FALSE(capsOn[i]) << "Caps Lock's lock came back at line " << i;
  }
  EXPECT_EQ(ModifiersDown(), "");

  // A key in the program without a scheme lets Wine bring its Caps Lock in line with the X
  // server's there, so that no later test gets a Caps Lock of Wine's own.
  const std::size_t logged = ReadLines(b.log).size();
  ASSERT_TRUE(PostMessageA(FindProcessWindow(b.process.Id(), "TavrelKeyProbe"), WM_APP + 1, 0, 0));
  ASSERT_GE(WaitForLine(b.log, "front", 5000, logged), 0);
  FocusXWindow("other_probe.exe");
  Type(b, "key F12");
}

TEST_F(HeldAndTextEndToEnd, CtrlShiftMTypesTheTextExactly) {
  Probe& a = Start("a\\key_probe.exe");
  const std::vector<std::string> lines =
      Type(a, "keydown ctrl keydown shift key m keyup shift keyup ctrl");
  std::string chars, keys;
  for (const std::string& l : lines) {
    if (l.rfind("char ", 0) == 0) {
      chars += l.substr(5) + " ";
    } else if (l.find(" 10 ") == std::string::npos && l.find(" 11 ") == std::string::npos &&
               l.find(" E8 ") == std::string::npos) {
      keys += l.substr(0, l.find(" s=")) + ", ";
    }
  }
  std::string expected;
  for (char16_t u : kText) {
    if (u == u'\n') continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(u));
    expected += hex;
  }
  EXPECT_EQ(chars, expected) << Joined(lines);
  // Each character a VK_PACKET press and release, a surrogate pair's two presses before their
  // releases; the line end Enter; M's release passes.
  std::string packets;
  for (std::size_t i = 0; i < kText.size() - 1; ++i) {
    const bool high = kText[i] >= 0xD800 && kText[i] < 0xDC00;
    packets += high ? "down E7, down E7, up E7, up E7, " : "down E7, up E7, ";
    if (high) ++i;
  }
  EXPECT_EQ(keys, packets + "down 0D, up 0D, up 4D, ") << Joined(lines);
  EXPECT_EQ(ModifiersDown(), "");
}

// Esc tapped, Left Ctrl held: a tap, a hold decided by another key, a hold decided by time alone,
// and a roll (F7 up before the other key) as a hold.
TEST_F(HeldAndTextEndToEnd, F7IsEscTappedAndCtrlHeld) {
  Probe& c = Start("c\\tap_probe.exe");
  const KeysCase cases[] = {
      {"tapped", "key F7", "down 1B s=000\nup 1B s=000\n"},
      {"held with T", "keydown F7 key t keyup F7",
       "down 11 s=022\ndown 54 s=022\nup 54 s=022\nup 11 s=000\n"},
      {"held alone past the tap time", "keydown F7 sleep 0.5 keyup F7",
       "down 11 s=022\nup 11 s=000\n"},
      {"rolled with A", "keydown F7 keydown a keyup F7 keyup a",
       "down 11 s=022\ndown 41 s=022\nup 11 s=000\nup 41 s=000\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> lines;
    for (const std::string& l : Type(c, k.keys)) {
      bool capsOn = false;
      lines.push_back(WithoutCapsState(l, capsOn));
    }
    EXPECT_EQ(Joined(lines), k.expected);
    EXPECT_EQ(ModifiersDown(), "");
  }
}

// Ctrl+K, Ctrl+C: the first step swallowed, the second replays; Ctrl+K, then X with Ctrl let go:
// the first step typed as pressed, then X. Each key press is shown with the Shift, Ctrl and Alt
// that the probe saw with it (1 Shift, 2 Ctrl, 4 Alt); the modifiers' own keys and our unused
// key are left out.
TEST_F(HeldAndTextEndToEnd, CtrlKThenCtrlCReplaysAndCtrlKThenXIsTypedAsPressed) {
  Probe& d = Start("d\\steps_probe.exe");
  const KeysCase cases[] = {
      {"completed", "keydown ctrl key k key c keyup ctrl", "24:0 23:1 "},
      {"missed", "keydown ctrl key k keyup ctrl key x", "4B:2 58:0 "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<std::string> lines = Type(d, k.keys);
    std::string presses;
    for (const std::string& l : lines) {
      unsigned vk = 0, state = 0;
      if (std::sscanf(l.c_str(), "down %x s=%x", &vk, &state) != 2) continue;
      if ((vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5) || vk == 0xE8) continue;
      char press[16];
      std::snprintf(press, sizeof press, "%02X:%u ", vk, state & 7);
      presses += press;
    }
    EXPECT_EQ(presses, k.expected) << Joined(lines);
    EXPECT_EQ(ModifiersDown(), "");
  }
}

}  // namespace
