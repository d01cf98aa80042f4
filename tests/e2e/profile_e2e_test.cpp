// A Keyboard Manager profile brought over by the real TavrelScheme.exe into the Schemes folder
// beside it, and one of its remaps replayed by the real service into this program's window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service_e2e_support.h"

namespace {

using e2e::Probe;
using e2e::PumpUntil;

struct ToolRun {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

// TavrelScheme.exe of the folder, run there with its output in files, to its end. Each run has
// files of its own: Wine was seen to keep a finished program's output file in use for a moment.
ToolRun Tool(const std::string& folder, const std::string& args) {
  ToolRun run;
  static int serial = 0;
  const std::string stem = folder + "tool" + std::to_string(++serial);
  const std::string outPath = stem + ".out", errPath = stem + ".err";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string exe = folder + "TavrelScheme.exe";
  std::string commandLine = "\"" + exe + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.c_str(), &si, &pi);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return run;
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.code = static_cast<int>(code);
  }
  CloseHandle(pi.hProcess);
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  DeleteFileA(outPath.c_str());
  DeleteFileA(errPath.c_str());
  return run;
}

bool WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

// This program's name without its extension, as Keyboard Manager names a program.
std::string OwnProgramName() {
  std::string path = e2e::OwnPath();
  path = path.substr(path.rfind('\\') + 1);
  return path.substr(0, path.rfind('.'));
}

TEST(ProfileE2E, AProfileBecomesSchemesThatTheServiceReplays) {
  e2e::ServiceFolder folder("tavrel-profile-e2e");
  folder.CopyIn(e2e::ProgramDir() + "..\\dist\\TavrelScheme.exe", "TavrelScheme.exe");
  const std::string name = OwnProgramName();
  // Left Ctrl+Q types Z here, Ctrl+Shift+T types "Hi()!" as keys of this layout, F7 types Y
  // (the sentinel that shows when keys have arrived); Ctrl+W is Home for every program.
  ASSERT_TRUE(WriteText(folder.Path() + "default.json", R"({
  "remapKeys": {"inProcess": []},
  "remapKeysToText": {"inProcess": []},
  "remapShortcuts": {
    "global": [{"originalKeys": "17;87", "exactMatch": true, "operationType": 0,
                "secondKeyOfChord": 0, "newRemapKeys": "36"}],
    "appSpecific": [
      {"originalKeys": "162;81", "exactMatch": true, "newRemapKeys": "90",
       "targetApp": ")" + name + R"("},
      {"originalKeys": "118", "exactMatch": true, "newRemapKeys": "89",
       "targetApp": ")" + name + R"("}]
  },
  "remapShortcutsToText": {
    "global": [],
    "appSpecific": [{"originalKeys": "17;16;84", "exactMatch": true, "unicodeText": "Hi()!",
                     "targetApp": ")" + name + R"("}]
  }
})"));
  const std::string file = name + ".exe.kbs";
  const std::string schemes = folder.Path() + "Schemes\\";

  ToolRun run = Tool(folder.Path(), "from-powertoys default.json --text-as-keys");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "note: left- and right-hand modifiers became plain Shift, Ctrl and Alt: a chord here "
            "does not tell the hands apart\n"
            "note: texts came over as the key chords that type them on this keyboard layout "
            "(--text-as-keys): an input method in Chinese mode composes such keys into Chinese, "
            "and another layout types other characters\n"
            "note: the remaps for all programs are also in each program's own scheme, since a "
            "program with a scheme of its own does not get the one for every other program\n"
            "wrote Every other program.kbs: 1 mapping for every other program (*)\n"
            "wrote " + file + ": 4 mappings for " + name + ".exe (3 of its own)\n"
            "rebuilt " + schemes + "Schemes.lst\n");
  EXPECT_EQ(run.err, "");
  // The text went through this layout's VkKeyScanW, Shift where a character needs it: "(" and
  // ")" are Shift+9 and Shift+0, as on Windows' US layout (the test desktop's X keymap sees to
  // it).
  const std::string expected = "# Tavrel scheme\n"
                               "application \"" + name + ".exe\"\n"
                               "\n"
                               "Ctrl+Q = Z\n"
                               "Ctrl+Shift+T = Shift+H, I, Shift+9, Shift+0, Shift+1 \"Types "
                               "^22Hi()!^22\"\n"
                               "Ctrl+W = Home\n"
                               "F7 = Y\n";
  run = Tool(folder.Path(), "export \"Schemes\\" + file + "\"");
  EXPECT_EQ(run.out, expected) << run.err;
  run = Tool(folder.Path(), "which \"" + e2e::OwnPath() + "\"");
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(schemes + file), std::string::npos) << run.out;

  // Once there, a scheme stays as it is, unless --force replaces it.
  ASSERT_TRUE(keys_desktop::WriteScheme(schemes + file, name + ".exe", {}));
  const std::string kept = Slurp(schemes + file);
  run = Tool(folder.Path(), "from-powertoys default.json --text-as-keys");
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(schemes + file + " exists; --force replaces it"), std::string::npos)
      << run.out << run.err;
  EXPECT_EQ(Slurp(schemes + file), kept);
  run = Tool(folder.Path(), "from-powertoys default.json --force --text-as-keys");
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(Tool(folder.Path(), "export \"Schemes\\" + file + "\"").out, expected);

  e2e::RunningService service(folder.Path());
  ASSERT_NE(service.Window(), nullptr) << "no TavrelService window";
  Probe probe;
  // Types keys, then F7: its Y shows that everything before it has arrived, replays included.
  auto type = [&](const std::string& keys) {
    probe.Focus();
    probe.Clear();
    keys_desktop::Xdotool("key --delay 40 " + keys + " F7");
    return PumpUntil([&] { return probe.Ups('Y') + probe.Ups(VK_F7) > 0; }, 10000);
  };
  // The hooks come on a moment after the window: until then F7 passes unchanged.
  ASSERT_TRUE(PumpUntil([&] { return type("") && probe.Downs('Y') == 1; }, 20000))
      << "the service never replayed F7 as Y";

  ASSERT_TRUE(type("ctrl+q"));
  EXPECT_EQ(probe.Downs('Z'), 1);
  EXPECT_EQ(probe.Downs('Q'), 0);
  ASSERT_TRUE(type("ctrl+shift+t"));
  EXPECT_EQ(probe.Downs('H'), 1);
  EXPECT_EQ(probe.Downs('I'), 1);
  EXPECT_EQ(probe.Downs('9'), 1);
  EXPECT_EQ(probe.Downs('0'), 1);
  EXPECT_EQ(probe.Downs('1'), 1);
  EXPECT_EQ(probe.Downs('T'), 0);
  keys_desktop::ReleaseModifiers();
}

}  // namespace
