// The key path with a scheme folder whose reads hang (a network share, a cloud placeholder, a
// sleeping disk): a FUSE pass-through file system (hang_fs.py) serves a test copy's Schemes
// folder, and its reads of the probe's scheme wait while a flag file exists. Keys typed in
// that application and in another one must still arrive; once the read answers, the mapping
// is replayed. Where FUSE cannot mount, the test says so and is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SharedState.h"
#include "keys_desktop.h"
#include "probe_typing.h"

using namespace keys_desktop;
using namespace probe_typing;

namespace {

// The test copy: programs in app/, the real scheme files in src/, app/Schemes the mount. The
// flag goes first at the end, so that no read stays hung; then the file system is unmounted.
class HungFolder {
 public:
  HungFolder() {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/tavrel-hung-%lu", GetCurrentProcessId());
    root_ = name;
    CreateDirectoryA(WinPath(root_).c_str(), nullptr);
    CreateDirectoryA(WinPath(root_ + "/src").c_str(), nullptr);
    CreateDirectoryA(WinPath(root_ + "/app").c_str(), nullptr);
    CreateDirectoryA(WinPath(root_ + "/app/Schemes").c_str(), nullptr);
  }
  ~HungFolder() {
    Answer();
    if (mounted_) {
      RunUnix("fusermount3 -u " + Unix("app/Schemes") + " || fusermount -u " + Unix("app/Schemes"));
    }
    RemoveTree(WinPath(root_) + "\\");
  }
  HungFolder(const HungFolder&) = delete;
  HungFolder& operator=(const HungFolder&) = delete;

  std::string Unix(const std::string& name) const { return root_ + "/" + name; }
  std::string Win(const std::string& name) const { return WinPath(Unix(name)); }

  // Serves src at app/Schemes; empty when mounted, else why not.
  std::string Mount(const std::string& hungName) {
    RunUnix("(setsid /usr/bin/python3 " TAVREL_HANG_FS " " + Unix("src") + " " +
            Unix("app/Schemes") + " " + hungName + " " + Unix("flag") + " >" + Unix("fs.log") +
            " 2>&1 </dev/null &)");
    // The mount shows the source's files.
    for (int i = 0; i < 200; ++i) {
      if (GetFileAttributesA(Win("app/Schemes/" + hungName).c_str()) != INVALID_FILE_ATTRIBUTES) {
        mounted_ = true;
        return "";
      }
      Sleep(50);
    }
    return "FUSE did not mount (" + Joined(ReadLines(Win("fs.log"))) + ")";
  }

  void Hang() {
    HANDLE flag = CreateFileA(Win("flag").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (flag != INVALID_HANDLE_VALUE) CloseHandle(flag);
  }
  void Answer() { DeleteFileA(Win("flag").c_str()); }

 private:
  std::string root_;
  bool mounted_ = false;
};

constexpr std::uint16_t kCtrl = 0x02;

// A read-only view of the shared block that the library in the host holds.
class SharedBlockView {
 public:
  SharedBlockView() {
    mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, kSharedStateName);
    if (mapping_) view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
  }
  ~SharedBlockView() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  SharedBlockView(const SharedBlockView&) = delete;
  SharedBlockView& operator=(const SharedBlockView&) = delete;
  bool Ok() const { return view_ != nullptr; }
  SharedState State() const { return SharedState(view_); }

 private:
  HANDLE mapping_ = nullptr;
  std::uint8_t* view_ = nullptr;
};

TEST(KeysHungDisk, KeysPassWhileTheSchemeReadHangsAndTheMappingFollowsOnceItAnswers) {
  HungFolder folder;
  ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), folder.Win("app/TavrelLib.dll").c_str(),
                        FALSE));
  for (const char* exe : {"keys_host.exe", "key_probe.exe"}) {
    ASSERT_TRUE(CopyFileA(exe, folder.Win(std::string("app/") + exe).c_str(), FALSE));
  }
  ASSERT_TRUE(CopyFileA("key_probe.exe", folder.Win("app/other_probe.exe").c_str(), FALSE));
  ASSERT_TRUE(WriteScheme(folder.Win("src/probe.kbs"), folder.Win("app/key_probe.exe"),
                          {{PackChord({'B', kCtrl}), {PackChord({0x24, 0})}, "Home"}}));
  const std::string why = folder.Mount("probe.kbs");
  if (!why.empty()) GTEST_SKIP() << why << ": skipped";

  Process host;
  const std::string hostLog = folder.Win("host.log");
  ASSERT_TRUE(host.Start(CommandLine({folder.Win("app/keys_host.exe"), hostLog})));
  ASSERT_GE(WaitForLine(hostLog, "ready 1", 15000), 0);

  const std::string replayed = "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U42 U11";
  const std::string plain = "D11 D42 U42 U11";
  Probe probe, other;
  ASSERT_TRUE(StartProbe(probe, folder.Win("app/key_probe.exe"), folder.Win("probe.log")));
  EXPECT_EQ(Type(probe, "keydown ctrl key b keyup ctrl"), Split(replayed))
      << "the mapping works through the file system";
  ASSERT_TRUE(StartProbe(other, folder.Win("app/other_probe.exe"), folder.Win("other.log")));
  EXPECT_EQ(Type(other, "keydown ctrl key b keyup ctrl"), Split(plain));

  // From here the probe's scheme cannot be read: coming back to it starts a read that hangs.
  folder.Hang();
  ASSERT_TRUE(BringToFront(probe));
  EXPECT_EQ(Type(probe, "keydown ctrl key b keyup ctrl key k"), Split(plain + " D4B U4B"))
      << "keys in the application whose scheme hangs";
  ASSERT_TRUE(BringToFront(other));
  EXPECT_EQ(Type(other, "key j keydown ctrl key b keyup ctrl"), Split("D4A U4A " + plain))
      << "keys in another application";

  // The read answers: the next keys after the loader has the scheme are replayed.
  folder.Answer();
  ASSERT_TRUE(BringToFront(probe));
  std::vector<std::string> got;
  for (int attempt = 0; attempt < 20 && got != Split(replayed); ++attempt) {
    got = Type(probe, "keydown ctrl key b keyup ctrl");
    ASSERT_TRUE(got == Split(replayed) || got == Split(plain)) << Joined(got);
  }
  EXPECT_EQ(got, Split(replayed));
  EXPECT_EQ(ModifiersDown(), "");
  ReleaseModifiers();

  Close(other.process, "TavrelKeyProbe");
  Close(probe.process, "TavrelKeyProbe");
  Close(host, "TavrelService");
}

// The shell hook runs inside the program that was activated, on its user-interface thread
// (key_probe calls it there as Windows does; Wine calls no shell hook for activations). With the
// index's reads hung, a program activated by a click must still answer at once: the hook only
// hands the window to the library in the service, whose loader waits for the read instead.
TEST(KeysHungDisk, AProgramActivatedByAClickStaysResponsiveWhileTheIndexReadHangs) {
  HungFolder folder;
  ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), folder.Win("app/TavrelLib.dll").c_str(),
                        FALSE));
  for (const char* exe : {"keys_host.exe", "key_probe.exe"}) {
    ASSERT_TRUE(CopyFileA(exe, folder.Win(std::string("app/") + exe).c_str(), FALSE));
  }
  ASSERT_TRUE(CopyFileA("key_probe.exe", folder.Win("app/other_probe.exe").c_str(), FALSE));
  ASSERT_TRUE(WriteScheme(folder.Win("src/probe.kbs"), folder.Win("app/key_probe.exe"),
                          {{PackChord({'B', kCtrl}), {PackChord({0x24, 0})}, "Home"}}));
  // The index is there before the mount (the service rebuilds it at its start).
  HANDLE index = CreateFileA(folder.Win("src/Schemes.lst").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(index, INVALID_HANDLE_VALUE);
  CloseHandle(index);
  const std::string why = folder.Mount("Schemes.lst");
  if (!why.empty()) GTEST_SKIP() << why << ": skipped";

  Process host;
  const std::string hostLog = folder.Win("host.log");
  ASSERT_TRUE(host.Start(CommandLine({folder.Win("app/keys_host.exe"), hostLog})));
  ASSERT_GE(WaitForLine(hostLog, "ready 1", 15000), 0);

  Probe probe, other;
  probe.log = folder.Win("probe.log");
  ASSERT_TRUE(probe.process.Start(CommandLine({folder.Win("app/key_probe.exe"), probe.log, "--pos",
                                               "100", "100", "--shell-hook",
                                               folder.Win("app/TavrelLib.dll")})));
  ASSERT_GE(WaitForLine(probe.log, "ready", 15000), 0);
  probe.window = FindProcessWindow(probe.process.Id(), "TavrelKeyProbe");
  ASSERT_NE(probe.window, nullptr);
  // Another program comes to the front: its activation withdraws the probe's scheme, so that
  // the probe's next activation looks its program up again.
  other.log = folder.Win("other.log");
  ASSERT_TRUE(other.process.Start(CommandLine({folder.Win("app/other_probe.exe"), other.log,
                                               "--pos", "500", "300", "--shell-hook",
                                               folder.Win("app/TavrelLib.dll")})));
  ASSERT_GE(WaitForLine(other.log, "shellhook returned", 15000), 0);
  other.window = FindProcessWindow(other.process.Id(), "TavrelKeyProbe");
  ASSERT_NE(other.window, nullptr);
  SharedBlockView block;
  ASSERT_TRUE(block.Ok());
  for (int i = 0; i < 250 && block.State().Generation() > 0; ++i) Sleep(20);
  EXPECT_LE(block.State().Generation(), 0) << "the other program's activation withdraws";

  const std::int32_t withdrawn = block.State().Generation();
  folder.Hang();
  RECT area{};
  ASSERT_TRUE(GetWindowRect(probe.window, &area));
  const std::size_t before = ReadLines(probe.log).size();
  Xdotool("mousemove " + std::to_string((area.left + area.right) / 2) + " " +
          std::to_string((area.top + area.bottom) / 2) + " click 1");
  ASSERT_GE(WaitForLine(probe.log, "shellhook", 5000, before), 0)
      << "the click did not activate the probe:\n" << Joined(ReadLines(probe.log));
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutA(probe.window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer), 0)
      << "the activated program does not answer within 100 ms";
  EXPECT_GE(WaitForLine(probe.log, "shellhook returned", 1000, before), 0);
  // The look-up was the service's, and waited for the read: once it answers, the block
  // changes (the probe's scheme published, unless Wine has meanwhile handed the front back).
  folder.Answer();
  for (int i = 0; i < 250 && block.State().Generation() == withdrawn; ++i) Sleep(20);
  EXPECT_NE(block.State().Generation(), withdrawn);

  Close(other.process, "TavrelKeyProbe");
  Close(probe.process, "TavrelKeyProbe");
  Close(host, "TavrelService");
}

}  // namespace
