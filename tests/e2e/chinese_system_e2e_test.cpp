// The system on a Chinese Windows (ANSI code page 936), where the code page decides: the editor
// saving a Chinese scheme name, path and description; the service replaying for a program in a
// folder with a Chinese name; TavrelScheme exporting and importing a Chinese description.
// scripts/test runs these in a second Wine prefix made under LC_ALL=zh_CN.UTF-8, with
// TAVREL_EXPECT_ACP=936 so that a prefix of another code page fails rather than skips.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keys_desktop.h"
#include "service_e2e_support.h"
#include "setup_driver.h"

namespace {

using namespace setup_e2e;

constexpr UINT kChineseCodePage = 936;

// 记事本, C:\工具\编辑器.exe, 删除当前行, 程序
const std::wstring kName = L"\u8bb0\u4e8b\u672c";
const std::wstring kPath = L"C:\\\u5de5\u5177\\\u7f16\u8f91\u5668.exe";
const std::wstring kDescription = L"\u5220\u9664\u5f53\u524d\u884c";
const std::wstring kFolderName = L"\u7a0b\u5e8f";

// The GBK bytes, whatever this process's code page.
std::string Gbk(const std::wstring& text) {
  std::string out(text.size() * 2, '\0');
  const int n = WideCharToMultiByte(kChineseCodePage, 0, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

KeyMapping Mapping(KeyChord source, std::vector<KeyChord> targets, const std::string& text) {
  KeyMapping m;
  m.source = PackChord(source);
  for (KeyChord t : targets) m.targets.push_back(PackChord(t));
  m.description = text;
  return m;
}

std::string Slurp(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

class ChineseSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() == kChineseCodePage) return;
    const char* expected = std::getenv("TAVREL_EXPECT_ACP");
    if (expected && std::string(expected) == "936") {
      FAIL() << "this prefix runs code page " << GetACP() << ", not 936";
    }
    GTEST_SKIP() << "needs code page 936 (scripts/test runs it in a Chinese prefix)";
  }
};

TEST_F(ChineseSystem, TheEditorSavesAChineseNamePathAndDescription) {
  EditorFolder folder;
  {
    Editor editor(folder);
    ASSERT_TRUE(editor.Started());
    editor.NewScheme(kName);
    ASSERT_EQ(editor.Schemes(), std::vector<std::wstring>{kName + L".kbs"});
    editor.SelectScheme(kName + L".kbs");
    editor.SetText(editor.Main(), kPathEdit, kPath);
    editor.AddMapping({'D', kModCtrl}, {{VK_HOME, 0}, {VK_END, kModShift}, {VK_DELETE, 0}},
                      kDescription);
    editor.Click(editor.Main(), kSaveButton);
    editor.Exit();
  }
  const std::string file = Gbk(kName) + ".kbs";
  const auto saved = folder.Read(file);
  ASSERT_TRUE(saved.has_value()) << "no " << Utf8(kName) << ".kbs in GBK";
  EXPECT_EQ(saved->applicationPath, Gbk(kPath));
  EXPECT_EQ(saved->mappings,
            std::vector<KeyMapping>{Mapping({'D', kModCtrl},
                                            {{VK_HOME, 0}, {VK_END, kModShift}, {VK_DELETE, 0}},
                                            Gbk(kDescription))});
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{file});

  // And opened again, it reads as written.
  Editor again(folder);
  ASSERT_TRUE(again.Started());
  EXPECT_EQ(again.Schemes(), std::vector<std::wstring>{kName + L".kbs"});
  EXPECT_EQ(again.Text(again.Main(), kPathEdit), kPath);
  const std::vector<Row> rows = again.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].description, kDescription);
  again.Exit();
}

TEST_F(ChineseSystem, TheToolExportsAndImportsAChineseDescription) {
  keys_desktop::TempFolder folder("tavrel-zh-tool");
  const std::string scheme = folder.Join(Gbk(kName) + ".kbs");
  ASSERT_TRUE(keys_desktop::WriteScheme(
      scheme, Gbk(kPath), {Mapping({'D', kModCtrl}, {{VK_HOME, 0}}, Gbk(kDescription))}));
  const std::string original = Slurp(scheme);
  const std::string tool = e2e::ProgramDir() + "..\\dist\\TavrelScheme.exe";

  auto run = [&](const std::string& args, const std::string& outPath) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string commandLine = "\"" + tool + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &si, &pi);
    CloseHandle(out);
    if (!started) return -1;
    CloseHandle(pi.hThread);
    DWORD code = 259;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
  };

  const std::string text = folder.Join("scheme.txt");
  ASSERT_EQ(run("export \"" + scheme + "\" -o \"" + text + "\"", folder.Join("export.log")), 0)
      << Slurp(folder.Join("export.log"));
  const std::string exported = Slurp(text);
  EXPECT_NE(exported.find("application \"" + Utf8(kPath) + "\""), std::string::npos) << exported;
  EXPECT_NE(exported.find("Ctrl+D = Home \"" + Utf8(kDescription) + "\""), std::string::npos)
      << exported;
  // Standard output carries the same bytes.
  ASSERT_EQ(run("export \"" + scheme + "\"", folder.Join("stdout.txt")), 0);
  EXPECT_EQ(Slurp(folder.Join("stdout.txt")), exported);

  const std::string back = folder.Join(Gbk(kName) + "2.kbs");
  ASSERT_EQ(run("import \"" + text + "\" -o \"" + back + "\"", folder.Join("import.log")), 0)
      << Slurp(folder.Join("import.log"));
  EXPECT_EQ(Slurp(back), original);
  // Its message names the file in UTF-8.
  EXPECT_NE(Slurp(folder.Join("import.log")).find(Utf8(kName) + "2.kbs"), std::string::npos)
      << Slurp(folder.Join("import.log"));
}

TEST_F(ChineseSystem, TheServiceReplaysForAProgramInAFolderWithAChineseName) {
  e2e::ServiceFolder folder("tavrel-zh-service");
  const std::string programFolder = folder.Path() + Gbk(kFolderName) + "\\";
  ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
  const std::string probe = programFolder + "key_probe.exe";
  ASSERT_TRUE(CopyFileA((e2e::ProgramDir() + "key_probe.exe").c_str(), probe.c_str(), FALSE));
  folder.WriteScheme("probe.kbs", probe,
                     {Mapping({'Q', kModCtrl}, {{'Z', 0}}, Gbk(kDescription))});

  e2e::RunningService service(folder.Path());
  ASSERT_NE(service.Window(), nullptr) << "no TavrelService window";
  const std::string log = folder.Path() + "probe.log";
  keys_desktop::Process process;
  ASSERT_TRUE(process.Start(keys_desktop::CommandLine({probe, log, "--quiet"})));
  ASSERT_GE(keys_desktop::WaitForLine(log, "ready", 15000), 0) << "the probe is not in front";

  // Until the hooks are on and the probe's activation has published its scheme, Ctrl+Q comes
  // through as it is; then it comes as Z. Each try brings the probe to the front anew.
  const HWND window = keys_desktop::FindProcessWindow(process.Id(), "TavrelKeyProbe");
  ASSERT_NE(window, nullptr);
  bool replayed = false;
  for (int attempt = 0; attempt < 10 && !replayed; ++attempt) {
    std::size_t before = keys_desktop::ReadLines(log).size();
    if (attempt > 0) {
      PostMessageA(window, WM_APP + 1, 0, 0);
      keys_desktop::WaitForLine(log, "front", 5000, before);
      before = keys_desktop::ReadLines(log).size();
    }
    keys_desktop::Xdotool("key ctrl+q F11");
    ASSERT_GE(keys_desktop::WaitForLine(log, "up 7A", 5000, before), 0) << "no key reached the probe";
    const std::vector<std::string> lines = keys_desktop::ReadLines(log);
    for (std::size_t i = before; i < lines.size(); ++i) replayed = replayed || lines[i] == "down 5A";
  }
  EXPECT_TRUE(replayed) << "Ctrl+Q was never replayed as Z for " << Utf8(kFolderName)
                        << "\\key_probe.exe";
  PostMessageA(window, WM_CLOSE, 0, 0);
  process.WaitExit(5000);
  PostMessageW(service.Window(), WM_CLOSE, 0, 0);
  DWORD code = 0;
  EXPECT_TRUE(service.WaitExit(5000, &code));
}

}  // namespace
