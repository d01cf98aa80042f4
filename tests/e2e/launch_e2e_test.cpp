// Chords that run a program, through the real TavrelService.exe and TavrelLib.dll on the Wine
// desktop: a real key press (xdotool) in a probe program, the program it runs, and the log line
// of a program that does not exist.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MappingText.h"
#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// The value of key=... in a probe's line.
std::string Field(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 1;
  return line.substr(start, line.find(' ', start) - start);
}

class LaunchEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir_ + "TavrelLib.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_SERVICE_PATH).c_str(), (dir_ + "TavrelService.exe").c_str(),
                          FALSE));
    for (const char* sub : {"Schemes", "a"}) {
      ASSERT_TRUE(CreateDirectoryA((dir_ + sub).c_str(), nullptr)) << sub;
    }
    ASSERT_TRUE(CopyFileA("key_probe.exe", (dir_ + "a\\key_probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("launch_probe.exe", (dir_ + "launch_probe.exe").c_str(), FALSE));
    const std::u16string run =
        Wide("\"" + dir_ + "launch_probe.exe\" \"" + dir_ + "launched.txt\"");
    ASSERT_TRUE(WriteScheme(
        dir_ + "Schemes\\a.kbs", dir_ + "a\\key_probe.exe",
        {{LaunchSource({'R', kModCtrl | kModAlt}), LaunchTargets(LaunchVerb::kRun, run), "probe"},
         {LaunchSource({'N', kModCtrl | kModAlt}),
          LaunchTargets(LaunchVerb::kRun, u"tavrel-no-such-program.exe --x"), "none"}}));
    ASSERT_TRUE(service_.Start(CommandLine({dir_ + "TavrelService.exe"}), dir_.c_str()));
    for (int i = 0; i < 300 && !FindProcessWindow(service_.Id(), "TavrelService"); ++i) Sleep(50);
    ASSERT_NE(FindProcessWindow(service_.Id(), "TavrelService"), nullptr);
    for (int i = 0; i < 300 && GetFileAttributesA((dir_ + "Schemes\\Schemes.lst").c_str()) ==
                                   INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(50);
    }
    log_ = dir_ + "probe.log";
    ASSERT_TRUE(probe_.Start(CommandLine({dir_ + "a\\key_probe.exe", log_})));
    ASSERT_GE(WaitForLine(log_, "ready", 15000), 0) << "the probe did not start";
    FocusXWindow("key_probe.exe");
  }

  void TearDown() override {
    if (HWND w = FindProcessWindow(probe_.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
    probe_.WaitExit(5000);
    if (HWND w = FindProcessWindow(service_.Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
    service_.WaitExit(10000);
    ReleaseModifiers();
  }

  // Types keys between two unmapped sentinels (F11) and answers the probe's lines between.
  std::vector<std::string> Type(const std::string& keys) {
    const std::size_t before = ReadLines(log_).size();
    Xdotool("key F11");
    const int first = WaitForLine(log_, "up 7A", 5000, before);
    EXPECT_GE(first, 0) << "no key arrived:\n" << Joined(ReadLines(log_));
    Xdotool(keys + " key F11");
    const int sentinel = WaitForLine(log_, "up 7A", 5000, first + 1);
    EXPECT_GE(sentinel, 0) << "the sentinel did not arrive:\n" << Joined(ReadLines(log_));
    const std::vector<std::string> lines = ReadLines(log_);
    if (first < 0 || sentinel < 0) return {};
    return std::vector<std::string>(lines.begin() + first + 1, lines.begin() + sentinel - 1);
  }

  TempFolder folder_{"launch-e2e"};
  const std::string dir_ = folder_.Path();
  Process service_;
  Process probe_;
  std::string log_;
};

TEST_F(LaunchEndToEnd, ARunChordStartsItsProgramFromTheServiceNotFromTheProgramInFront) {
  const std::vector<std::string> keys = Type("keydown ctrl keydown alt key r keyup alt keyup ctrl");
  for (const std::string& l : keys) {
    EXPECT_NE(l.rfind("down 52", 0), 0u) << "the chord is swallowed:\n" << Joined(keys);
  }
  const std::string launched = dir_ + "launched.txt";
  std::vector<std::string> lines;
  for (int i = 0; i < 200 && (lines = ReadLines(launched)).empty(); ++i) Sleep(50);
  ASSERT_EQ(lines.size(), 1u) << "the program did not run";
  const std::string parent = Field(lines[0], "parent");
  DWORD shell = 0;
  if (HWND w = GetShellWindow()) GetWindowThreadProcessId(w, &shell);
  EXPECT_TRUE(parent == std::to_string(service_.Id()) || parent == std::to_string(shell))
      << lines[0] << " (service " << service_.Id() << ", shell " << shell << ")";
  EXPECT_NE(parent, std::to_string(probe_.Id())) << "never inside the program in front";
  EXPECT_EQ(Field(lines[0], "args"), "2") << lines[0];
  char profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH), 0u);
  std::string dir = Field(lines[0], "dir");
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, dir.c_str(), -1, profile, -1),
            CSTR_EQUAL)
      << "its working folder is the user's profile: " << lines[0];
  EXPECT_EQ(ModifiersDown(), "");
}

TEST_F(LaunchEndToEnd, AProgramThatDoesNotExistGetsItsLogLineAndTypingGoesOn) {
  Type("keydown ctrl keydown alt key n keyup alt keyup ctrl");
  const std::string logFile = dir_ + "Schemes\\Tavrel.log";
  std::vector<std::string> log;
  for (int i = 0; i < 200; ++i) {
    log = ReadLines(logFile);
    if (!log.empty()) break;
    Sleep(50);
  }
  ASSERT_EQ(log.size(), 1u) << Joined(log);
  EXPECT_NE(log[0].find("could not run \"tavrel-no-such-program.exe --x\""), std::string::npos)
      << log[0];
  EXPECT_NE(log[0].find("tavrel-no-such-program.exe was not found"), std::string::npos) << log[0];
  // No box took the keyboard: the next keys reach the probe.
  const std::vector<std::string> keys = Type("key b");
  ASSERT_EQ(keys.size(), 2u) << Joined(keys);
  EXPECT_EQ(keys[0].substr(0, 7), "down 42");
  EXPECT_EQ(ModifiersDown(), "");
}

}  // namespace
