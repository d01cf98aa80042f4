// Faults while the system runs, on the Wine desktop: damaged scheme and index files, a scheme
// folder that goes away, a scheme saved again and again while keys are typed. A host links
// TavrelLib.dll as the service does; two probes, one whose program has a scheme and one
// without, record every key message; xdotool types.
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

#include "FolderPath.h"
#include "SchemeDocument.h"
#include "keys_desktop.h"
#include "service_e2e_support.h"

using namespace keys_desktop;

namespace {

std::uint32_t C(std::uint16_t vk, std::uint16_t mods = 0) {
  return PackChord({vk, mods});
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The probe's key lines from index from on, as D<vk> and U<vk>.
std::vector<std::string> Keys(const std::vector<std::string>& lines, std::size_t from,
                              std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string rest = l.rfind("sys", 0) == 0 ? l.substr(3) : l;
    if (rest.rfind("down ", 0) == 0) out.push_back("D" + rest.substr(5));
    if (rest.rfind("up ", 0) == 0) out.push_back("U" + rest.substr(3));
  }
  return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Ctrl+B in the probe, replayed as Home or passed unchanged.
const char* const kCtrlB = "keydown ctrl key b keyup ctrl";
const char* const kRemapped = "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U42 U11";
const char* const kUnchanged = "D11 D42 U42 U11";

class Faults : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("faults");
    const std::string& dir = folder_->Path();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir + "TavrelLib.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("keys_host.exe", (dir + "keys_host.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "probe_a.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "probe_b.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA((dir + "Schemes").c_str(), nullptr));
    ASSERT_TRUE(WriteScheme(SchemePath(), dir + "probe_a.exe", {{C('B', kModCtrl), {C(0x24)}, ""}}));
    schemeBytes_ = new std::vector<std::uint8_t>(ReadBytes(SchemePath()));
    hostLog_ = dir + "host.log";
    host_ = new Process;
    ASSERT_TRUE(host_->Start(CommandLine({dir + "keys_host.exe", hostLog_})));
    ASSERT_GE(WaitForLine(hostLog_, "ready 1", 15000), 0);
    hostWindow_ = FindProcessWindow(host_->Id(), "TavrelService");
    for (Probe* p : {&b_, &a_}) {
      p->program = p == &a_ ? "probe_a.exe" : "probe_b.exe";
      p->log = dir + (p == &a_ ? "a.log" : "b.log");
      ASSERT_TRUE(p->process.Start(CommandLine({dir + p->program, p->log, "--quiet"})));
      ASSERT_GE(WaitForLine(p->log, "ready", 15000), 0) << "a probe did not come to the front";
      p->window = FindProcessWindow(p->process.Id(), "TavrelKeyProbe");
    }
  }

  static void TearDownTestSuite() {
    for (Probe* p : {&a_, &b_}) {
      if (p->window) PostMessageA(p->window, WM_CLOSE, 0, 0);
      p->process.WaitExit(5000);
    }
    if (host_) {
      if (hostWindow_) PostMessageA(hostWindow_, WM_CLOSE, 0, 0);
      host_->WaitExit(10000);
      delete host_;
      host_ = nullptr;
    }
    delete schemeBytes_;
    delete folder_;
  }

  void SetUp() override {
    // Every test starts in the probe with the scheme, from its file as written.
    WriteBytes(SchemePath(), *schemeBytes_);
    Switch();
  }

  void TearDown() override {
    ReleaseModifiers();
    EXPECT_TRUE(host_->Running()) << "the host ended";
    EXPECT_TRUE(a_.process.Running() && b_.process.Running()) << "a probe ended";
  }

  struct Probe {
    std::string program;  // its file name
    Process process;
    std::string log;
    HWND window = nullptr;
  };

  static std::string SchemePath() { return folder_->Join("Schemes\\a.kbs"); }
  static std::string IndexPath() { return folder_->Join("Schemes\\Schemes.lst"); }

  static void Front(Probe& p) {
    const std::size_t logged = ReadLines(p.log).size();
    ASSERT_TRUE(PostMessageA(p.window, WM_APP + 1, 0, 0));
    ASSERT_GE(WaitForLine(p.log, "front", 10000, logged), 0) << "a probe did not come to the front";
    // The keys typed next go to the program whose X window has the X focus.
    FocusXWindow(p.program);
  }

  // Keys typed into the probe, then the unmapped F11: what arrived before it.
  static std::vector<std::string> Type(Probe& p, const std::string& keys) {
    const std::size_t before = ReadLines(p.log).size();
    Xdotool(keys + " key F11");
    const int sentinel = WaitForLine(p.log, "up 7A", 10000, before);
    EXPECT_GE(sentinel, 0) << "the keys did not arrive";
    return Keys(ReadLines(p.log), before, sentinel >= 0 ? sentinel - 1 : 0);
  }

  // To the probe without a scheme and back: the keyboard side notices each window in front at
  // the next key, and looks up the program with the scheme afresh.
  static void Switch() {
    Front(b_);
    EXPECT_EQ(Type(b_, kCtrlB), Split(kUnchanged)) << "in the probe without a scheme";
    Front(a_);
  }

  static void Restart() {
    const std::size_t logged = ReadLines(hostLog_).size();
    ASSERT_TRUE(PostMessageA(hostWindow_, WM_APP + 4, 0, 0));
    ASSERT_GE(WaitForLine(hostLog_, "restarted 1", 20000, logged), 0) << "the hooks did not run";
  }

  static TempFolder* folder_;
  static Process* host_;
  static HWND hostWindow_;
  static std::string hostLog_;
  static Probe a_, b_;
  static std::vector<std::uint8_t>* schemeBytes_;
};

TempFolder* Faults::folder_ = nullptr;
Process* Faults::host_ = nullptr;
HWND Faults::hostWindow_ = nullptr;
std::string Faults::hostLog_;
Faults::Probe Faults::a_, Faults::b_;
std::vector<std::uint8_t>* Faults::schemeBytes_ = nullptr;

// The keyboard side keeps the scheme it read: until the next switch its keys follow that copy;
// after it the damaged file answers "not mapped".
TEST_F(Faults, DamagedActiveSchemeKeepsTheCopyUntilTheNextSwitch) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: the file is deleted
  } damages[] = {
      {"deleted", {}},
      {"cut to 10 bytes", std::vector<std::uint8_t>(schemeBytes_->begin(), schemeBytes_->begin() + 10)},
      {"garbage", std::vector<std::uint8_t>(schemeBytes_->size(), 0xA5)},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    WriteBytes(SchemePath(), *schemeBytes_);
    Switch();
    EXPECT_EQ(Type(a_, kCtrlB), Split(kRemapped)) << "the scheme as written";
    if (d.bytes.empty()) {
      ASSERT_TRUE(DeleteFileA(SchemePath().c_str()));
    } else {
      WriteBytes(SchemePath(), d.bytes);
      ASSERT_EQ(ReadBytes(SchemePath()), d.bytes);
    }
    EXPECT_EQ(Type(a_, kCtrlB), Split(kRemapped)) << "the copy in memory";
    Switch();
    EXPECT_EQ(Type(a_, kCtrlB), Split(kUnchanged)) << "the damaged file after a switch";
  }
}

// A damaged index answers nothing while the probes switch; the next Start rebuilds it.
TEST_F(Faults, DamagedIndexAnswersNothingUntilTheNextStart) {
  Restart();
  const std::vector<std::uint8_t> good = ReadBytes(IndexPath());
  ASSERT_EQ(good.size(), 4u + 520u);
  std::vector<std::uint8_t> larger = good;
  larger[0] = 2;  // two records claimed, one held
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } damages[] = {
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 300)},
      {"a count larger than the file", larger},
      {"garbage", std::vector<std::uint8_t>(good.size(), 0x5A)},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    WriteBytes(IndexPath(), d.bytes);
    Switch();
    EXPECT_EQ(Type(a_, kCtrlB), Split(kUnchanged)) << "a look-up in the damaged index";
    Restart();
    EXPECT_EQ(ReadBytes(IndexPath()), good) << "Start rebuilds the index";
    EXPECT_EQ(Type(a_, kCtrlB), Split(kRemapped)) << "the first key after Start";
  }
}

// The scheme folder gone: Stop and Start find nothing to index (no box: there is no index to
// write), the hooks run and keys pass. An index that cannot be replaced (a folder in its place):
// the new index is written beside it, and one box, captioned "Tavrel", tells that it could not
// take the old one's place; then the hooks run. Either way, once mended, Start brings the schemes back.
TEST_F(Faults, SchemeFolderGoneOrIndexUnwritableThenRestored) {
  const std::string schemes = folder_->Join("Schemes\\");
  RemoveTree(schemes);
  ASSERT_EQ(GetFileAttributesA(schemes.c_str()), INVALID_FILE_ATTRIBUTES);
  Restart();
  Switch();
  EXPECT_EQ(Type(a_, kCtrlB), Split(kUnchanged)) << "no scheme folder";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  WriteBytes(SchemePath(), *schemeBytes_);
  Restart();
  EXPECT_EQ(Type(a_, kCtrlB), Split(kRemapped)) << "the folder back";

  ASSERT_TRUE(DeleteFileA(IndexPath().c_str()));
  ASSERT_TRUE(CreateDirectoryA(IndexPath().c_str(), nullptr));
  const std::size_t logged = ReadLines(hostLog_).size();
  ASSERT_TRUE(PostMessageA(hostWindow_, WM_APP + 4, 0, 0));
  std::vector<std::string> texts;
  for (int i = 0; i < 1; ++i) {
    HWND box = nullptr;
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < 10000) {
      box = FindWindowA("#32770", "Tavrel");
      DWORD pid = 0;
      if (box) GetWindowThreadProcessId(box, &pid);
      if (box && pid == host_->Id() && IsWindowVisible(box)) break;
      box = nullptr;
      Sleep(20);
    }
    ASSERT_NE(box, nullptr) << "warning box " << i + 1 << " did not appear";
    char text[64] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    texts.push_back(text);
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    const DWORD closing = GetTickCount();
    while (IsWindow(box) && GetTickCount() - closing < 10000) Sleep(20);
    ASSERT_FALSE(IsWindow(box)) << "warning box " << i + 1 << " did not close";
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"file open error!"}));
  ASSERT_GE(WaitForLine(hostLog_, "restarted 1", 20000, logged), 0) << "the hooks did not run";
  EXPECT_EQ(FindWindowA("#32770", "Tavrel"), nullptr) << "a second box";
  Switch();
  EXPECT_EQ(Type(a_, kCtrlB), Split(kUnchanged)) << "no index";
  ASSERT_TRUE(RemoveDirectoryA(IndexPath().c_str()));
  Restart();
  EXPECT_EQ(Type(a_, kCtrlB), Split(kRemapped)) << "the index written again";
}

// The editor's save (the project's Scheme::Save, which the editor's Save calls), a hundred
// times in a row while the probes type and switch: every save succeeds, and after each switch
// the keys follow the version saved last.
TEST_F(Faults, SavingTheActiveSchemeAHundredTimes) {
  FolderPath schemes;
  ASSERT_TRUE(schemes.SetPath(folder_->Join("x")) && schemes.SubFolder("Schemes"));
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    // Ctrl+B types a letter that changes with every version.
    const std::uint16_t letter = static_cast<std::uint16_t>('C' + i % 20);
    Scheme scheme(schemes, "a.kbs");
    scheme.applicationPath = folder_->Join("probe_a.exe");
    scheme.AddMapping({C('B', kModCtrl), {C(letter)}, "version " + std::to_string(i)});
    EXPECT_NO_THROW(scheme.Save());
    if (i % 10 == 9) {
      // Between some saves the keys follow the copy read before them.
      EXPECT_EQ(Type(a_, kCtrlB).size(), 11u);
    }
    Switch();
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", letter);
    EXPECT_EQ(Type(a_, kCtrlB), Split(std::string("D11 DE8 UE8 U11 D") + hex + " U" + hex +
                                         " D11 DE8 UE8 U42 U11"));
  }
}

// Whether a process has loaded a module of that name.
bool HoldsModule(DWORD pid, const char* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Module32First(snapshot, &entry); more && !found;
       more = Module32Next(snapshot, &entry)) {
    found = lstrcmpiA(entry.szModule, name) == 0;
  }
  CloseHandle(snapshot);
  return found;
}

// The service ended by force right after a replay, while a probe that holds the library (so the
// shared block lives on, naming the probe's scheme file) keeps running; the probe's scheme moves
// to another file; a new service started at once remaps the first key by the new scheme and
// shows one icon, which still switches.
TEST(ServiceFault, EndedByForceThenStartedAgain) {
  TempFolder folder("faults-service");
  const std::string dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  const std::string dist = e2e::ProgramDir() + "..\\dist\\";
  ASSERT_TRUE(CopyFileA((dist + "TavrelService.exe").c_str(), (dir + "TavrelService.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((dist + "TavrelLib.dll").c_str(), (dir + "TavrelLib.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA("key_probe.exe", (dir + "probe_s.exe").c_str(), FALSE));
  ASSERT_TRUE(CreateDirectoryA((dir + "Schemes").c_str(), nullptr));
  const std::string scheme = dir + "Schemes\\s.kbs", index = dir + "Schemes\\Schemes.lst";
  ASSERT_TRUE(WriteScheme(scheme, dir + "probe_s.exe", {{C('B', kModCtrl), {C(0x24)}, ""}}));
  ASSERT_TRUE(e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsAnyPicture).empty(); }, 10000))
      << "an icon from before this test";

  // StartHook writes the index just before it installs the hooks, after the icon is added.
  auto startService = [&](Process& service) {
    DeleteFileA(index.c_str());
    ASSERT_TRUE(service.Start(CommandLine({dir + "TavrelService.exe"}), dir.c_str()));
    ASSERT_TRUE(e2e::PumpUntil(
        [&] { return GetFileAttributesA(index.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000))
        << "the service did not rebuild the index";
    ASSERT_TRUE(e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() >= 1; }, 10000))
        << "no icon";
  };
  Process first;
  startService(first);
  if (HasFatalFailure()) return;

  Process probe;
  const std::string log = dir + "probe.log";
  ASSERT_TRUE(probe.Start(CommandLine({dir + "probe_s.exe", log, "--quiet"})));
  ASSERT_GE(WaitForLine(log, "ready", 15000), 0) << "the probe did not come to the front";
  auto type = [&](const std::string& keys) {
    const std::size_t before = ReadLines(log).size();
    Xdotool(keys + " key F11");
    const int sentinel = WaitForLine(log, "up 7A", 10000, before);
    EXPECT_GE(sentinel, 0) << "the keys did not arrive";
    return Keys(ReadLines(log), before, sentinel >= 0 ? sentinel - 1 : 0);
  };
  EXPECT_EQ(type(kCtrlB), Split(kRemapped));
  EXPECT_TRUE(HoldsModule(probe.Id(), "TavrelLib.dll"))
      << "the probe does not hold the library: the block would not outlive the service";

  ASSERT_TRUE(TerminateProcess(first.Handle(), 9));
  ASSERT_TRUE(first.WaitExit(10000));
  // The scheme moves to another file: the block still names the old one.
  ASSERT_TRUE(DeleteFileA(scheme.c_str()));
  ASSERT_TRUE(WriteScheme(dir + "Schemes\\t.kbs", dir + "probe_s.exe", {{C('B', kModCtrl), {C(0x23)}, ""}}));

  Process second;
  startService(second);
  if (HasFatalFailure()) return;
  EXPECT_EQ(type(kCtrlB), Split("D11 DE8 UE8 U11 D23 U23 D11 DE8 UE8 U42 U11")) << "the first key, by the new scheme";

  // One icon, and it is the new service's: a held mapped chord shows the replay picture.
  EXPECT_TRUE(e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 10000))
      << e2e::TrayIcons(e2e::IsIdleGreen).size() << " icons";
  Xdotool("keydown ctrl keydown b");
  EXPECT_TRUE(e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsReplayMagenta).size() == 1; }, 10000));
  EXPECT_TRUE(e2e::TrayIcons(e2e::IsIdleGreen).empty()) << "a second icon";
  Xdotool("keyup b keyup ctrl");
  EXPECT_TRUE(e2e::PumpUntil([] { return e2e::TrayIcons(e2e::IsIdleGreen).size() == 1; }, 10000));
  ReleaseModifiers();

  if (HWND w = FindProcessWindow(probe.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
  probe.WaitExit(5000);
  if (HWND w = FindProcessWindow(second.Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(second.WaitExit(10000));
}

}  // namespace
