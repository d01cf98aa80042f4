// Chords that run a program, through the real TavrelService.exe and TavrelLib.dll on the Wine
// desktop: a real key press (xdotool) in this program's probe window, the program it runs, and
// the log line of a program that does not exist.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MappingText.h"
#include "service_e2e_support.h"

namespace {

using e2e::PumpUntil;

std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// The value of key=... in the launched probe's line.
std::string Field(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 1;
  return line.substr(start, line.find(' ', start) - start);
}

std::string FirstLine(const std::string& path) {
  std::vector<std::string> lines = keys_desktop::ReadLines(path);
  return lines.empty() ? std::string() : lines[0];
}

class LaunchEndToEnd : public testing::Test {
 protected:
  // One folder for the suite: the library stays loaded in this program once its window has
  // been in front, so the folder's copy cannot be replaced.
  static void SetUpTestSuite() {
    folder_ = new e2e::ServiceFolder("tavrel-launch-e2e");
    const std::string dir = folder_->Path();
    folder_->CopyIn(e2e::ProgramDir() + "launch_probe.exe", "launch_probe.exe");
    const std::u16string run = Wide("\"" + dir + "launch_probe.exe\" \"" + dir + "launched.txt\"");
    // For this very program, whose window is the probe in front.
    folder_->WriteScheme(
        "probe.kbs", e2e::OwnPath(),
        {{LaunchSource({'R', kModCtrl | kModAlt}), LaunchTargets(LaunchVerb::kRun, run), "probe"},
         {LaunchSource({'N', kModCtrl | kModAlt}),
          LaunchTargets(LaunchVerb::kRun, u"tavrel-no-such-program.exe --x"), "none"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    folder_->Remove("launched.txt");
    folder_->Remove("Schemes\\Tavrel.log");
    service_ = std::make_unique<e2e::RunningService>(folder_->Path());
    ASSERT_NE(service_->Window(), nullptr) << "no TavrelService window";
    probe_ = std::make_unique<e2e::Probe>();
  }

  void TearDown() override { keys_desktop::ReleaseModifiers(); }

  // Presses the chord in the probe until the service says it arrived: the first presses after a
  // start may come before the hooks are on.
  bool PressUntil(const std::string& keys, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      probe_->Focus();
      e2e::RunUnix("/usr/bin/xdotool " + keys);
      if (PumpUntil(done, 4000)) return true;
    }
    return false;
  }

  static e2e::ServiceFolder* folder_;
  std::unique_ptr<e2e::RunningService> service_;
  std::unique_ptr<e2e::Probe> probe_;
};
e2e::ServiceFolder* LaunchEndToEnd::folder_ = nullptr;

TEST_F(LaunchEndToEnd, ARunChordStartsItsProgramFromTheServiceNotFromTheProgramInFront) {
  const std::string launched = folder_->Path() + "launched.txt";
  ASSERT_TRUE(PressUntil("keydown ctrl keydown alt key r keyup alt keyup ctrl",
                         [&] { return !FirstLine(launched).empty(); }))
      << "the program did not run";
  EXPECT_EQ(probe_->Downs('R'), 0) << "the chord is swallowed";
  const std::string line = FirstLine(launched);
  const std::string parent = Field(line, "parent");
  DWORD shell = 0;
  if (HWND w = FindWindowW(L"Shell_TrayWnd", nullptr)) GetWindowThreadProcessId(w, &shell);
  EXPECT_TRUE(parent == std::to_string(service_->ProcessId()) || parent == std::to_string(shell))
      << line << " (service " << service_->ProcessId() << ", shell " << shell << ")";
  EXPECT_NE(parent, std::to_string(GetCurrentProcessId())) << "never inside the program in front";
  EXPECT_EQ(Field(line, "args"), "2") << line;
  char profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH), 0u);
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, Field(line, "dir").c_str(), -1,
                           profile, -1),
            CSTR_EQUAL)
      << "its working folder is the user's profile: " << line;
  EXPECT_EQ(keys_desktop::ModifiersDown(), "");
}

TEST_F(LaunchEndToEnd, AProgramThatDoesNotExistGetsItsLogLineAndTypingGoesOn) {
  const std::string logFile = folder_->Path() + "Schemes\\Tavrel.log";
  ASSERT_TRUE(PressUntil("keydown ctrl keydown alt key n keyup alt keyup ctrl",
                         [&] { return !FirstLine(logFile).empty(); }))
      << "no log line";
  const std::string line = FirstLine(logFile);
  EXPECT_NE(line.find("could not run \"tavrel-no-such-program.exe --x\""), std::string::npos)
      << line;
  EXPECT_NE(line.find("tavrel-no-such-program.exe was not found"), std::string::npos) << line;
  // No box came up: the probe is still in front, and the next key reaches it. (Wine's balloon
  // takes the X server's keyboard focus on a desktop with no window manager: it is given back.)
  EXPECT_EQ(GetForegroundWindow(), GetAncestor(probe_->Window(), GA_ROOT));
  probe_->Clear();
  keys_desktop::FocusXWindow("launch_e2e_test.exe");
  EXPECT_TRUE(PressUntil("key b", [&] { return probe_->Ups('B') == 1; }));
  EXPECT_EQ(probe_->Downs('B'), 1);
  EXPECT_EQ(keys_desktop::ModifiersDown(), "");
}

}  // namespace
