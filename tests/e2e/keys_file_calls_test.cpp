// The keyboard hook's thread never touches a file, shown without FUSE: the host patches the
// library's file calls so that each one is held for seconds on every thread but the library's
// loader (keys_host --watch-files), and counts those made on the hook's own thread. Through
// window switches between two programs with schemes of their own, every mapping is replayed,
// no event's pass through the library's hook takes more than 100 ms, and the hook thread makes
// no file call at all.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "keys_desktop.h"
#include "probe_typing.h"

using namespace keys_desktop;
using namespace probe_typing;

namespace {

constexpr std::uint16_t kCtrl = 0x02;

std::string Replayed(const char* target) {
  return std::string("D11 DE8 UE8 U11 D") + target + " U" + target + " D11 DE8 UE8 U42 U11";
}

// Ctrl+B in the probe in front, until the loader has its scheme (the first press after a switch
// may pass before the image arrives): what the probe got the last time.
std::vector<std::string> CtrlBUntilReplayed(Probe& p, const std::string& replayed) {
  std::vector<std::string> got;
  for (int attempt = 0; attempt < 10 && got != Split(replayed); ++attempt) {
    got = Type(p, "keydown ctrl key b keyup ctrl");
    if (got != Split("D11 D42 U42 U11")) break;  // neither passed nor replayed: say so
  }
  return got;
}

TEST(KeysFileCalls, TheHookThreadMakesNoFileCallAndAnswersAtOnceWhileFileCallsHang) {
  TempFolder folder("keys-files");
  ASSERT_FALSE(folder.Path().empty());
  ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), folder.Join("TavrelLib.dll").c_str(),
                        FALSE));
  ASSERT_TRUE(CopyFileA("keys_host.exe", folder.Join("keys_host.exe").c_str(), FALSE));
  ASSERT_TRUE(CreateDirectoryA(folder.Join("probes").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(folder.Join("Schemes").c_str(), nullptr));
  const std::string exeA = folder.Join("probes\\probe_a.exe");
  const std::string exeB = folder.Join("probes\\probe_b.exe");
  for (const std::string& exe : {exeA, exeB}) {
    ASSERT_TRUE(CopyFileA("key_probe.exe", exe.c_str(), FALSE));
  }
  ASSERT_TRUE(WriteScheme(folder.Join("Schemes\\a.kbs"), exeA,
                          {{PackChord({'B', kCtrl}), {PackChord({0x24, 0})}, "Home"}}));
  ASSERT_TRUE(WriteScheme(folder.Join("Schemes\\b.kbs"), "probe_b.exe",
                          {{PackChord({'B', kCtrl}), {PackChord({0x23, 0})}, "End"}}));

  Process host;
  const std::string hostLog = folder.Join("host.log");
  ASSERT_TRUE(host.Start(CommandLine({folder.Join("keys_host.exe"), hostLog, "--watch-files"})));
  ASSERT_GE(WaitForLine(hostLog, "ready 1", 15000), 0);

  Probe a, b;
  ASSERT_TRUE(StartProbe(a, exeA, folder.Join("a.log")));
  FocusXWindow("probe_a.exe");
  EXPECT_EQ(CtrlBUntilReplayed(a, Replayed("24")), Split(Replayed("24")));
  ASSERT_TRUE(StartProbe(b, exeB, folder.Join("b.log")));
  FocusXWindow("probe_b.exe");
  EXPECT_EQ(CtrlBUntilReplayed(b, Replayed("23")), Split(Replayed("23")));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(BringToFront(a));
    FocusXWindow("probe_a.exe");
    EXPECT_EQ(Type(a, "key k"), Split("D4B U4B"));
    EXPECT_EQ(CtrlBUntilReplayed(a, Replayed("24")), Split(Replayed("24")));
    ASSERT_TRUE(BringToFront(b));
    FocusXWindow("probe_b.exe");
    EXPECT_EQ(CtrlBUntilReplayed(b, Replayed("23")), Split(Replayed("23")));
  }
  EXPECT_EQ(ModifiersDown(), "");
  ReleaseModifiers();

  const std::size_t from = ReadLines(hostLog).size();
  PostMessageA(FindProcessWindow(host.Id(), "TavrelService"), WM_APP + 6, 0, 0);
  const int at = WaitForLine(hostLog, "files", 5000, from);
  ASSERT_GE(at, 0);
  std::istringstream report(ReadLines(hostLog)[at]);
  std::string word, first;
  long hookThreadCalls = -1, slow = -1, longestMs = -1;
  report >> word >> hookThreadCalls >> first >> slow >> longestMs;
  EXPECT_EQ(hookThreadCalls, 0) << "the hook thread called " << first;
  EXPECT_EQ(slow, 0) << "events whose pass through the hook took over 100 ms; the longest took "
                     << longestMs << " ms";

  Close(b.process, "TavrelKeyProbe");
  Close(a.process, "TavrelKeyProbe");
  Close(host, "TavrelService");
}

}  // namespace
