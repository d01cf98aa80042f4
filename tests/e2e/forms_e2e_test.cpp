// The whole system on the Wine desktop with schemes by full path, by program name and for every
// other program: the real TavrelService.exe and TavrelLib.dll, probe programs in several folders
// typed into with real key presses, and a stand-in for the frame in which Windows shows a
// packaged application, whose child window belongs to another process.
#include <windows.h>

#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

constexpr std::uint16_t kCtrl = 0x02;
constexpr std::uint16_t kHome = 0x24, kEnd = 0x23, kPageUp = 0x21, kInsert = 0x2D;
std::uint32_t C(std::uint16_t vk, std::uint16_t mods = 0) { return PackChord({vk, mods}); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The key lines of keys other than modifiers, as D<vk> / U<vk>: which keys a scheme typed
// (how the replay lets go of and presses again the modifiers the user holds is the key tests'
// business).
std::string Keys(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const bool down = l.rfind("down ", 0) == 0 || l.rfind("sysdown ", 0) == 0;
    const bool up = l.rfind("up ", 0) == 0 || l.rfind("sysup ", 0) == 0;
    if (!down && !up) continue;
    const std::string vk = l.substr(l.find(' ') + 1, 2);
    if (vk == "10" || vk == "11" || vk == "12" || vk == "E8") continue;
    if (!out.empty()) out += ' ';
    out += down ? 'D' : 'U';
    out += vk;
  }
  return out;
}

// What the window in front gets for Ctrl+B replayed as one target key: the target, then the
// release of B, which always passes.
std::string Replayed(std::uint16_t vk) {
  char text[32];
  std::snprintf(text, sizeof text, "D%02X U%02X U42", vk, vk);
  return text;
}
const char kPlain[] = "D42 U42";

// Runs a program with its standard output into a file; answers that output.
std::string Output(const std::string& commandLine, const std::string& outPath) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return "";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(out);
  if (!started) return "";
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return Joined(ReadLines(outPath));
}

class FormsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir_ + "TavrelLib.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_SERVICE_PATH).c_str(), (dir_ + "TavrelService.exe").c_str(),
                          FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_TOOL_PATH).c_str(), (dir_ + "TavrelScheme.exe").c_str(),
                          FALSE));
    for (const char* sub : {"Schemes", "a", "b", "c", "frame", "app"}) {
      ASSERT_TRUE(CreateDirectoryA((dir_ + sub).c_str(), nullptr)) << sub;
    }
    // One probe program in two folders, other programs, and one that stands beside the
    // service as the editor does.
    for (const char* copy : {"a\\key_probe.exe", "b\\key_probe.exe", "c\\third_probe.exe",
                             "c\\fourth_probe.exe", "frame\\ApplicationFrameHost.exe",
                             "app\\packaged_probe.exe", "TavrelSetup.exe"}) {
      ASSERT_TRUE(CopyFileA("key_probe.exe", (dir_ + copy).c_str(), FALSE)) << copy;
    }
    const std::string schemes = dir_ + "Schemes\\";
    ASSERT_TRUE(WriteScheme(schemes + "a-path.kbs", dir_ + "a\\key_probe.exe",
                            {{C('B', kCtrl), {C(kHome)}, "by full path"}}));
    ASSERT_TRUE(WriteScheme(schemes + "probe-name.kbs", "KEY_PROBE.EXE",
                            {{C('B', kCtrl), {C(kEnd)}, "by program name"}}));
    ASSERT_TRUE(WriteScheme(schemes + "every.kbs", "*",
                            {{C('B', kCtrl), {C(kPageUp)}, "for every other program"}}));
    ASSERT_TRUE(WriteScheme(schemes + "fourth-excluded.kbs", "fourth_probe.exe", {}));
    ASSERT_TRUE(WriteScheme(schemes + "packaged.kbs", "packaged_probe.exe",
                            {{C('B', kCtrl), {C(kInsert)}, "the packaged program's own"}}));

    ASSERT_TRUE(service_.Start(CommandLine({dir_ + "TavrelService.exe"}), dir_.c_str()));
    for (int i = 0; i < 300 && !FindProcessWindow(service_.Id(), "TavrelService"); ++i) Sleep(50);
    ASSERT_NE(FindProcessWindow(service_.Id(), "TavrelService"), nullptr);
    for (int i = 0; i < 300 && GetFileAttributesA((schemes + "Schemes.lst").c_str()) ==
                                   INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(50);
    }
  }

  void TearDown() override {
    for (Probe& p : probes_) {
      if (HWND w = FindProcessWindow(p.process.Id(), p.className.c_str()))
        PostMessageA(w, WM_CLOSE, 0, 0);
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
    std::string className = "TavrelKeyProbe";
  };

  Probe& Start(const std::string& exe, std::vector<std::string> options = {}) {
    probes_.emplace_back();
    Probe& p = probes_.back();
    p.log = dir_ + std::to_string(probes_.size()) + ".log";
    std::string line = CommandLine({dir_ + exe, p.log});
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i] == "--class") p.className = options[i + 1];
      line += " \"" + options[i] + "\"";
    }
    EXPECT_TRUE(p.process.Start(line));
    EXPECT_GE(WaitForLine(p.log, "ready", 15000), 0) << exe << " did not start";
    return p;
  }

  // Ctrl+B between two unmapped sentinels (F11): what the probe got in between.
  std::string TypeCtrlB(Probe& p) {
    const std::size_t before = ReadLines(p.log).size();
    Xdotool("key F11");
    const int first = WaitForLine(p.log, "up 7A", 5000, before);
    EXPECT_GE(first, 0) << "no key arrived:\n" << Joined(ReadLines(p.log));
    Xdotool("keydown ctrl key b keyup ctrl key F11");
    const int sentinel = WaitForLine(p.log, "up 7A", 5000, first + 1);
    EXPECT_GE(sentinel, 0) << "the sentinel did not arrive:\n" << Joined(ReadLines(p.log));
    ReleaseModifiers();
    return Keys(ReadLines(p.log), first + 1, sentinel >= 0 ? sentinel - 1 : 0);
  }

  TempFolder folder_{"forms-e2e"};
  const std::string dir_ = folder_.Path();
  Process service_;
  std::list<Probe> probes_;
};

TEST_F(FormsEndToEnd, EachProgramGetsTheSchemeOfTheFirstFormThatNamesIt) {
  const struct {
    const char* exe;
    std::string keys;
  } cases[] = {
      {"a\\key_probe.exe", Replayed(kHome)},   // its full path beats its name
      {"b\\key_probe.exe", Replayed(kEnd)},    // the same program elsewhere: by name
      {"c\\third_probe.exe", Replayed(kPageUp)},  // no scheme of its own: "*"
      {"c\\fourth_probe.exe", kPlain},            // an empty scheme by name keeps it out of "*"
      {"TavrelSetup.exe", kPlain},                // the system's own programs never take "*"
      {"a\\key_probe.exe", Replayed(kHome)},      // and back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    Probe& p = Start(c.exe);
    EXPECT_EQ(TypeCtrlB(p), c.keys);
  }
}

TEST_F(FormsEndToEnd, APackagedApplicationsFrameFollowsTheProgramOfItsChildWindow) {
  Probe& frame = Start("frame\\ApplicationFrameHost.exe",
                       {"--class", "ApplicationFrameWindow", "--title", "Packaged stand-in"});
  const std::vector<std::string> lines = ReadLines(frame.log);
  ASSERT_FALSE(lines.empty());
  const std::string frameWindow = lines.back().substr(lines.back().find(' ') + 1);
  // The application's own window, made by another process inside the frame, before any key.
  Probe& app = Start("app\\packaged_probe.exe", {"--child-of", frameWindow});
  app.className = "Windows.UI.Core.CoreWindow";
  // The frame has the focus and records the keys; they follow the child's program's scheme,
  // not the "*" that ApplicationFrameHost.exe itself would get.
  EXPECT_EQ(TypeCtrlB(frame), Replayed(kInsert));

  const std::string apps =
      Output(CommandLine({dir_ + "TavrelScheme.exe", "apps", "--folder", dir_ + "Schemes"}),
             dir_ + "apps.txt");
  const std::string expected = "\"Packaged stand-in\" | " + dir_ + "app\\packaged_probe.exe | " +
                               dir_ + "Schemes\\packaged.kbs (by program name)";
  std::istringstream in(apps);
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    seen = seen || line == expected;
  }
  EXPECT_TRUE(seen) << "expected " << expected << " in:\n" << apps;
}

// A frame whose application's window is not in it yet (the application still starting, or
// resumed from suspension) is nobody's: not ApplicationFrameHost.exe's, which "*" would give a
// scheme. Once the window has come, a later key finds the application.
TEST_F(FormsEndToEnd, AFrameWithoutItsApplicationsWindowIsUnknownUntilTheWindowComes) {
  Probe& frame = Start("frame\\ApplicationFrameHost.exe",
                       {"--class", "ApplicationFrameWindow", "--title", "Packaged stand-in"});
  const std::vector<std::string> lines = ReadLines(frame.log);
  ASSERT_FALSE(lines.empty());
  const std::string frameWindow = lines.back().substr(lines.back().find(' ') + 1);
  EXPECT_EQ(TypeCtrlB(frame), kPlain);
  EXPECT_EQ(TypeCtrlB(frame), kPlain) << "typing on in the same frame";

  Probe& app = Start("app\\packaged_probe.exe", {"--child-of", frameWindow});
  app.className = "Windows.UI.Core.CoreWindow";
  std::string got;
  for (int attempt = 0; attempt < 20 && got != Replayed(kInsert); ++attempt) {
    got = TypeCtrlB(frame);
    ASSERT_TRUE(got == Replayed(kInsert) || got == kPlain) << got;
    if (got != Replayed(kInsert)) Sleep(100);
  }
  EXPECT_EQ(got, Replayed(kInsert));
}

}  // namespace
