// The real TavrelScheme.exe against real scheme folders: its answers agree with what the library
// publishes for the same program, and import never loses the file it replaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ExecutablePath.h"
#include "SharedState.h"
#include "shared_block.h"
#include "tracking_fixture.h"

namespace tracking {
namespace {

// What one run of a program left behind. A start that fails also leaves code at -1 with both texts
// empty, so a test that expects 0 or 1 fails in that case too.
struct ProgramRun {
  int code = -1;  // -1: did not end within the time allowed
  std::string out;
  std::string err;
};

// Builds the string from the byte range, not from a C string, so a zero byte in the output does
// not cut the text short.
std::string Slurp(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs a program with its output in files of its own, and waits for its end. The probe programs
// take no handles along: processes that Wine starts for a window program would keep them.
ProgramRun RunProgram(const std::string& exe, const std::string& args, const std::string& folder,
                      bool capture = true) {
  ProgramRun run;
  // The counter lasts for the whole test process, so runs that share a folder get run1, run2 and
  // so on and do not overwrite each other. The folder must end in a backslash, since the name is
  // appended directly.
  static int serial = 0;
  const std::string name = folder + "run" + std::to_string(++serial);
  const std::string outPath = name + ".out";
  const std::string errPath = name + ".err";
  // TRUE makes the two file handles inheritable. They reach the child only if CreateProcessA is
  // also told to let it inherit, which depends on capture.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The program path is quoted here, so spaces in it do not split it. The arguments are taken as
  // they are, and callers quote their own paths.
  std::string commandLine = "\"" + exe + "\" " + args;
  // Started as chinese_system_e2e_test.cpp starts the tool; the two programs share no source,
  // and this one captures the output only when asked.
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Without this flag the three handles below are ignored and both output files stay empty.
  si.dwFlags = capture ? STARTF_USESTDHANDLES : 0;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // The same capture flag decides inheritance: redirected output needs the handles in the child,
  // and a run without capture must pass none on.
  const BOOL started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, capture,
                                      0, nullptr, nullptr, &si, &pi);
  // The child has its own copies by now. These are closed before the wait and also when the start
  // failed, because an open handle without delete sharing would make the deletion below fail.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return run;
  run.code = FinishProcess(pi, 60000);
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  // The files go away once they are read. The import test counts the files in the same folder
  // after a run and expects just its own two.
  DeleteFileA(outPath.c_str());
  DeleteFileA(errPath.c_str());
  return run;
}

std::string Tool() { return FullPath(OwnFolder() + "..\\dist\\TavrelScheme.exe"); }

// A probe program loads TavrelLib.dll and activates its window through ShellProc; the library
// in the service (this test) looks it up. Its window stays until settled() or 5 s.
int RunProbe(const std::string& exe, const std::string& folder,
             const std::function<bool()>& settled) {
  const std::string dll = FullPath(OwnFolder() + "..\\dist\\TavrelLib.dll");
  return RunHeldProbe(exe, dll, "4", folder, settled);
}

// Splits at newlines without keeping them. A final newline adds no empty line: "a\nb\n" gives two
// entries, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Removes a file at the end of the test.
struct Remove {
  std::string path;
  // Runs also when a failed ASSERT leaves the test early. The result is ignored, so a file that is
  // already gone does no harm.
  ~Remove() { DeleteFileA(path.c_str()); }
};

// Compares two independent answers: a probe window makes the library publish a scheme, then the
// tool is asked about the same program. The index has to be built before the service library
// starts and the probes run.
TEST(SchemeTool, WhichAndIndexNameWhatTheLibraryPublishes) {
  Block block;
  ASSERT_TRUE(block.Ok());
  SharedState state = block.State();

  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  const std::string probe = OwnFolder() + "tracking_probe.exe";
  // One program under the Windows folder, named through %WINDIR% in its scheme.
  const std::string windowsName = "tavrel-cli-probe-" + std::to_string(GetCurrentProcessId()) + ".exe";
  // The process id in the name keeps test processes that run at the same time from using one file.
  // The copy needs write access to the Windows folder, and the test stops at the ASSERT without
  // it.
  const std::string inWindows = Environment("WINDIR") + "\\" + windowsName;
  ASSERT_TRUE(CopyFileA(probe.c_str(), inWindows.c_str(), FALSE));
  // Locals are destroyed in reverse order, so the service library declared further down is gone
  // before this file is deleted.
  Remove removeLater{inWindows};
  const std::string plain = temp.Path() + "plain.exe";
  const std::string unmapped = temp.Path() + "unmapped.exe";
  ASSERT_TRUE(CopyFileA(probe.c_str(), plain.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(probe.c_str(), unmapped.c_str(), FALSE));
  WriteScheme(schemes + "win.kbs", "%WINDIR%\\" + windowsName);
  WriteScheme(schemes + "plain.kbs", plain);
  // No probe runs for this scheme. It gives the index a further record for the comparison of the
  // whole listing.
  WriteScheme(schemes + "other.kbs", "C:\\Other\\other.exe");
  RecordingReporter reporter;
  RebuildSchemeIndex(Folder(schemes), reporter);
  ASSERT_TRUE(reporter.reports.empty());
  ServiceLibrary service(temp.Path());
  ASSERT_TRUE(service.Running());
  // The trailing backslash is cut off because a backslash before the closing quote would escape
  // that quote when the tool's command line is split into arguments. The other tests cut it for
  // the same reason.
  const std::string folderArg = "--folder \"" + schemes.substr(0, schemes.size() - 1) + "\"";

  for (const std::string* program : {&inWindows, &plain}) {
    SCOPED_TRACE(*program);
    // Taken before the probe starts. In the second round the generation is still positive from the
    // first program, so a positive value alone would not show that the library has reacted to the
    // new one.
    const std::int32_t before = state.Generation();
    ASSERT_EQ(RunProbe(*program, temp.Path(),
                       [&] { return state.Generation() != before && state.Generation() > 0; }),
              0);
    // The probe also ends when its time runs out, so its exit code of 0 does not prove that
    // anything was published.
    ASSERT_GT(state.Generation(), 0) << "the library published nothing";
    // The tool is asked with the path that the library published, not with the path the test
    // started, so both answers concern the same spelling.
    const std::string published = state.ApplicationPath();
    const ProgramRun which = RunProgram(Tool(), "which \"" + published + "\" " + folderArg, temp.Path());
    EXPECT_EQ(which.code, 0) << which.err;
    EXPECT_EQ(which.out, state.SchemePath() + " (by full path)\n");
  }

  // The loop above left a positive generation, so this condition is not met from the start: the
  // library has to withdraw the scheme first.
  ASSERT_EQ(RunProbe(unmapped, temp.Path(), [&] { return state.Generation() <= 0; }), 0);
  EXPECT_LE(state.Generation(), 0) << "a program without a scheme is withdrawn";
  // Here the option stands before the command, while the runs above put it last. The tool has to
  // accept both orders.
  const ProgramRun none = RunProgram(Tool(), folderArg + " which \"" + unmapped + "\"", temp.Path());
  EXPECT_EQ(none.code, 1) << none.out << "|" << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("has no record for it"), std::string::npos) << none.err;

  // The index as the library reads it: expanded, in file order.
  const ProgramRun index = RunProgram(Tool(), "index " + folderArg, temp.Path());
  EXPECT_EQ(index.code, 0) << index.err;
  std::vector<std::string> expected;
  // The expected lines come from reading the index file directly, so a record that the tool drops,
  // adds or moves shows up as a difference.
  for (const Entry& e : ReadIndex(schemes + "Schemes.lst")) {
    expected.push_back(e.application + " -> " + e.scheme);
  }
  EXPECT_EQ(Lines(index.out), expected);
  // The comparison above would also hold if both sides still contained %WINDIR%. This line demands
  // the expanded path.
  EXPECT_NE(index.out.find(inWindows + " -> " + schemes + "win.kbs"), std::string::npos)
      << index.out;
}

// A scheme that names its program by a short (8.3) path: check names the long form that the
// system reports and that the scheme should hold; the index holds that form, so which finds the
// scheme for the program's own path.
TEST(SchemeTool, CheckNamesAPathInAFormTheSystemNeverReports) {
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  const std::string folder = temp.Path() + "Long Folder Name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string program = folder + "\\Program With Spaces.exe";
  // An empty file is enough, since the program is never started and only its path matters.
  HANDLE file = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  char buffer[MAX_PATH];
  const DWORD n = GetShortPathNameA(program.c_str(), buffer, sizeof buffer);
  // On success the call returns the length without the final zero. It returns 0 on failure and the
  // needed size if the buffer is too small. Both of those give an empty string here, which leads
  // to the skip below.
  const std::string shortPath(buffer, n < sizeof buffer ? n : 0);
  // A volume can have short names turned off. The long path then comes back unchanged and there is
  // nothing to test.
  if (shortPath.empty() || shortPath == program) GTEST_SKIP() << "no short names here";
  WriteScheme(schemes + "short.kbs", shortPath);
  WriteScheme(schemes + "long.kbs", program);

  const ProgramRun check = RunProgram(Tool(), "check \"" + schemes + "short.kbs\"", temp.Path());
  // A finding makes the exit code 1, but its text is expected in the normal output, not in the
  // error output.
  EXPECT_EQ(check.code, 1) << check.out << check.err;
  EXPECT_NE(check.out.find("the application path " + shortPath + " is not the form in which the "
                           "system names the program"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("it matches as " + program), std::string::npos) << check.out;
  // The counterpart: the same program named by its long path must pass, so the complaint above
  // comes from the short form.
  const ProgramRun good = RunProgram(Tool(), "check \"" + schemes + "long.kbs\"", temp.Path());
  EXPECT_EQ(good.code, 0) << good.out << good.err;

  // On the folder, the two name one program: the short form does not hide that.
  const ProgramRun all =
      RunProgram(Tool(), "check \"" + schemes.substr(0, schemes.size() - 1) + "\"", temp.Path());
  EXPECT_EQ(all.code, 1);
  EXPECT_NE(all.out.find("long.kbs and short.kbs are both for"), std::string::npos) << all.out;

  RecordingReporter reporter;
  RebuildSchemeIndex(Folder(schemes), reporter);
  const std::string folderArg = " --folder \"" + schemes.substr(0, schemes.size() - 1) + "\"";
  const ProgramRun which = RunProgram(Tool(), "which \"" + program + "\"" + folderArg, temp.Path());
  EXPECT_EQ(which.code, 0) << which.err;
  // rfind from position 0 tests for a prefix. The whole output cannot be compared with this line
  // because the scheme that is not in force follows it.
  EXPECT_EQ(which.out.rfind(schemes + "long.kbs (by full path)\n", 0), 0u) << which.out;
  // The short form must count as a full path too, which holds only if the index has it in its long
  // form.
  EXPECT_NE(which.out.find("not in force: " + schemes + "short.kbs (by full path)"),
            std::string::npos)
      << which.out;
}

// A folder named with and without its last separator: the note on a scheme that the profile's
// scheme shadows, and check's line on the two, name the files alone.
TEST(SchemeTool, FilesOfAFolderAreNamedAloneWithOrWithoutItsLastSeparator) {
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  const std::string profile = temp.Path() + "default.json";
  const std::string json =
      R"({"remapShortcuts": {"appSpecific": [{"originalKeys": "17;69", "exactMatch": true, )"
      R"("newRemapKeys": "35", "targetApp": "notepad"}]}})";
  WriteBytes(profile, std::vector<std::uint8_t>(json.begin(), json.end()));
  for (const std::string& given : {schemes, schemes.substr(0, schemes.size() - 1)}) {
    SCOPED_TRACE(given);
    // A backslash before the closing quote is doubled, or it would escape the quote.
    const std::string quoted = "\"" + given + (given.back() == '\\' ? "\\\"" : "\"");
    test_files::RemoveTree(schemes);
    ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
    WriteScheme(schemes + "Notepad.kbs", "notepad.exe");
    const ProgramRun run = RunProgram(
        Tool(), "from-powertoys \"" + profile + "\" --folder " + quoted, temp.Path());
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("note: notepad.exe.kbs takes the place of Notepad.kbs, which is also "
                           "for notepad.exe: notepad.exe.kbs is in force (its file name comes "
                           "first), Notepad.kbs no longer acts\n"),
              std::string::npos)
        << run.out;
    const ProgramRun check = RunProgram(Tool(), "check " + quoted, temp.Path());
    EXPECT_NE(check.out.find(": notepad.exe.kbs and Notepad.kbs are both for notepad.exe: "
                             "notepad.exe.kbs is in force (its file name comes first)\n"),
              std::string::npos)
        << check.out;
  }
}

// Pins the order of precedence: full path first, then program name, then "*". Letter case does not
// matter, as EDIT.exe finds the scheme for Edit.exe. The last case lies in the folder that
// contains Schemes, and there not even "*" applies. The test creates none of these programs, so
// the answers rest on the index and the paths.
TEST(SchemeTool, WhichSaysHowTheSchemeWasFoundAndWhyTheOwnProgramsHaveNone) {
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  WriteScheme(schemes + "every.kbs", "*");
  WriteScheme(schemes + "name.kbs", "edit.exe");
  WriteScheme(schemes + "path.kbs", "C:\\Tools\\Edit.exe");
  RecordingReporter reporter;
  RebuildSchemeIndex(Folder(schemes), reporter);
  const std::string folderArg = " --folder \"" + schemes.substr(0, schemes.size() - 1) + "\"";
  const struct {
    std::string program;
    int code;
    std::string out;    // exactly, when the code is 0
    const char* words;  // in the error, when it is 1
  } cases[] = {
      // The scheme by name is for this program too, and never acts for it.
      {"C:\\Tools\\EDIT.exe", 0,
       schemes + "path.kbs (by full path)\n  not in force: " + schemes +
           "name.kbs (by program name): a scheme by full path comes first\n",
       nullptr},
      {"D:\\Portable\\Edit.EXE", 0, schemes + "name.kbs (by program name)\n", nullptr},
      {"edit.exe", 0, schemes + "name.kbs (by program name)\n", nullptr},
      {"D:\\Portable\\other.exe", 0, schemes + "every.kbs (for every other program)\n", nullptr},
      {temp.Path() + "TavrelSetup.exe", 1, "", "beside the scheme folder"},
  };
  for (const auto& c : cases) {
    const ProgramRun which =
        RunProgram(Tool(), "which \"" + c.program + "\"" + folderArg, temp.Path());
    EXPECT_EQ(which.code, c.code) << c.program << ": " << which.out << which.err;
    // For the refused program the expected text is empty, so the reason may appear only in the
    // error output.
    EXPECT_EQ(which.out, c.out) << c.program;
    if (c.words) {
      EXPECT_NE(which.err.find(c.words), std::string::npos) << which.err;
    }
  }
}

TEST(SchemeTool, AppsNamesEachWindowWithItsProgramAndScheme) {
  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  char self[kSharedFieldSize];
  // The window below belongs to this test process, so its own executable is the program that the
  // listing must name and that the scheme is written for.
  ASSERT_TRUE(ResolveExecutable(GetCurrentProcessId(), self));
  WriteScheme(schemes + "self.kbs", self);
  RecordingReporter reporter;
  RebuildSchemeIndex(Folder(schemes), reporter);

  // The process id makes the title differ from that of another test process on the same desktop.
  const std::string title = "Tavrel apps window " + std::to_string(GetCurrentProcessId());
  HWND window = CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  // The window has to exist and be visible while the tool runs, so it is destroyed only after the
  // tool has ended.
  const ProgramRun apps =
      RunProgram(Tool(), "apps --folder \"" + schemes.substr(0, schemes.size() - 1) + "\"",
                 temp.Path());
  DestroyWindow(window);
  EXPECT_EQ(apps.code, 0) << apps.err;
  const std::string expected =
      "\"" + title + "\" | " + self + " | " + schemes + "self.kbs (by full path)";
  bool seen = false;
  // Other windows on the desktop are listed as well, so the test looks for one whole matching line
  // and ignores the rest.
  for (const std::string& line : Lines(apps.out)) seen = seen || line == expected;
  EXPECT_TRUE(seen) << "expected " << expected << " in:\n" << apps.out;
}

// Goes through three imports onto one existing file: without --force, with --force while the file
// is mapped, and with --force once it is free. Only the last may change the bytes.
TEST(SchemeTool, ImportOverAFileThatAnotherProcessHoldsKeepsTheOldFile) {
  TempFolder temp;
  const std::string target = temp.Path() + "edit.kbs";
  const std::string text = temp.Path() + "edit.txt";
  const auto oldBytes = EncodeSchemeBytes("C:\\Old.exe", {{PackChord({'A', 0}), {}, "old"}});
  WriteBytes(target, oldBytes);
  const std::string newText = "application \"C:\\Tools\\Edit.exe\"\nCtrl+D = Home, Shift+End\n";
  WriteBytes(text, std::vector<std::uint8_t>(newText.begin(), newText.end()));
  const std::string args = "import \"" + text + "\" -o \"" + target + "\"";

  const ProgramRun refused = RunProgram(Tool(), args, temp.Path());
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadBytes(target), oldBytes);

  {
    // Held as the library holds an active scheme: a read-only view, the handles closed.
    HANDLE file = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The sizes of 0 cover the whole file. The mapping keeps the file in use after its handle is
    // closed, and the view does the same for the mapping, so the view alone holds the file during
    // the import.
    HANDLE view = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    ASSERT_NE(view, nullptr);
    const void* base = MapViewOfFile(view, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(view);
    ASSERT_NE(base, nullptr);
    const ProgramRun held = RunProgram(Tool(), args + " --force", temp.Path());
    // Released before the checks, since the import that follows must be able to replace the file.
    UnmapViewOfFile(base);
    EXPECT_EQ(held.code, 1);
    EXPECT_NE(held.err.find("left as it was"), std::string::npos) << held.err;
    EXPECT_EQ(ReadBytes(target), oldBytes);
    std::vector<std::string> names;
    Folder(temp.Path()).List("*", names);
    // The two are edit.kbs and edit.txt.
    EXPECT_EQ(names.size(), 2u) << "no temporary file stays behind";
  }

  const ProgramRun replaced = RunProgram(Tool(), "--force " + args, temp.Path());
  EXPECT_EQ(replaced.code, 0) << replaced.err;
  // The text is traced into its encoded form: Ctrl+D becomes 'D' with kModCtrl, Home is virtual
  // key 0x24, and End is 0x23 with kModShift. The "old" entry of the former file must not survive.
  EXPECT_EQ(ReadBytes(target),
            EncodeSchemeBytes("C:\\Tools\\Edit.exe",
                              {{PackChord({'D', kModCtrl}),
                                {PackChord({0x24, 0}), PackChord({0x23, kModShift})},
                                {}}}));
  // And back to the same text.
  const ProgramRun exported = RunProgram(Tool(), "export \"" + target + "\"", temp.Path());
  EXPECT_EQ(exported.code, 0);
  // The export adds a heading line and a blank line after the application line. newText is cut
  // behind its first newline to put that blank line in.
  EXPECT_EQ(exported.out, "# Tavrel scheme\n" + newText.substr(0, newText.find('\n') + 1) +
                              "\n" + newText.substr(newText.find('\n') + 1));
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A scheme that import writes into a scheme folder is listed by its index at once; written
// anywhere else, import says how it comes into force and makes no index there.
TEST(SchemeTool, ImportIntoASchemeFolderRebuildsItsIndex) {
  TempFolder temp;
  const std::string text = temp.Path() + "edit.txt";
  const std::string newText = "application \"C:\\Tools\\Edit.exe\"\nCtrl+D = Home\n";
  WriteBytes(text, std::vector<std::uint8_t>(newText.begin(), newText.end()));
  ASSERT_TRUE(CreateDirectoryA((temp.Path() + "Schemes").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((temp.Path() + "indexed").c_str(), nullptr));
  WriteBytes(temp.Path() + "indexed\\Schemes.lst", {0, 0, 0, 0});  // an index with no record
  ASSERT_TRUE(CreateDirectoryA((temp.Path() + "plain").c_str(), nullptr));
  const struct {
    // The first folder counts as a scheme folder by its name although it has no index yet, the
    // second by the index it already holds. The third has neither.
    const char* folder;
    bool indexed;
  } cases[] = {{"Schemes\\", true}, {"indexed\\", true}, {"plain\\", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = temp.Path() + c.folder;
    // No --force is needed, because each folder starts without an edit.kbs.
    const ProgramRun run = RunProgram(
        Tool(), "import \"" + text + "\" -o \"" + folder + "edit.kbs\"", temp.Path());
    EXPECT_EQ(run.code, 0) << run.err;
    const ProgramRun which =
        RunProgram(Tool(), "which C:\\Tools\\Edit.exe --folder \"" +
                               folder.substr(0, folder.size() - 1) + "\"",
                   temp.Path());
    if (c.indexed) {
      EXPECT_NE(run.out.find("rebuilt the index " + folder + "Schemes.lst"), std::string::npos)
          << run.out;
      EXPECT_EQ(which.code, 0) << which.out << which.err;
      EXPECT_EQ(which.out, folder + "edit.kbs (by full path)\n");
    } else {
      // Counting newlines pins the output to two lines, so an additional message about an index
      // would fail here.
      EXPECT_EQ(Count(run.out, "\n"), 2u) << run.out;
      EXPECT_NE(run.out.find("acts once it lies in the Schemes folder"), std::string::npos)
          << run.out;
      // The attribute query fails for a file that does not exist, which shows that neither import
      // nor which created an index.
      EXPECT_EQ(GetFileAttributesA((folder + "Schemes.lst").c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(which.code, 1);
    }
  }
}

// apps without --folder beside a program that has no index says so once, with where it looked.
TEST(SchemeTool, AppsWithoutAnIndexSaysSoOnce) {
  TempFolder temp;
  // The tool is copied so that its default scheme folder, the one beside the program, falls into
  // the temporary folder, where no Schemes folder exists.
  const std::string copy = temp.Path() + "TavrelScheme.exe";
  ASSERT_TRUE(CopyFileA(Tool().c_str(), copy.c_str(), FALSE));
  HWND window = CreateWindowExA(0, "STATIC", "Tavrel apps without index", WS_OVERLAPPEDWINDOW, 10,
                                10, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  const ProgramRun apps = RunProgram(copy, "apps", temp.Path());
  DestroyWindow(window);
  // A missing index is reported but is no failure for this command: the windows are still listed
  // and the exit code stays 0.
  EXPECT_EQ(apps.code, 0) << apps.err;
  // The listing can hold many windows, and the message must not be repeated for each of them.
  EXPECT_EQ(Count(apps.err, "no scheme index"), 1u) << apps.err;
  EXPECT_NE(apps.err.find(temp.Path() + "Schemes\\Schemes.lst"), std::string::npos) << apps.err;
  EXPECT_NE(apps.out.find("Tavrel apps without index"), std::string::npos) << apps.out;
}

}  // namespace
}  // namespace tracking
