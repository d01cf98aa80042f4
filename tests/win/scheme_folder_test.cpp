// FolderPath on the real file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "FolderPath.h"
#include "scheme_test_folder.h"

namespace {

using Names = std::vector<std::string>;

TEST(FolderPathSetPath, FileFolderAndBareName) {
  TestFolder t;
  t.MakeFolder("Tool");
  t.WriteFile("Tool\\tool.exe", {1});
  struct Case {
    std::string input;
    std::string expected;
    bool answer;
  };
  const Case cases[] = {
      {t / "Tool\\tool.exe", t / "Tool\\", true},  // a file keeps its folder
      {t / "Tool", t / "Tool\\", true},            // a folder gets its backslash
      {t / "Tool\\", t / "Tool\\", true},
      {t / "Tool\\missing\\", t / "Tool\\missing\\", true},  // trailing backslash left alone
      {t / "Tool\\missing", t / "Tool\\", true},
      {"tool.exe", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    FolderPath folder;
    EXPECT_EQ(folder.SetPath(c.input), c.answer) << c.input;
    EXPECT_EQ(folder.Path(), c.expected) << c.input;
  }
  EXPECT_FALSE(t.IsFolder("Tool\\missing")) << "nothing is created with the flag off";
}

TEST(FolderPathSubFolder, CreateFlag) {
  TestFolder t;
  FolderPath off;
  ASSERT_TRUE(off.SetPath(t.Path()));
  ASSERT_TRUE(off.SubFolder("Schemes"));
  EXPECT_EQ(off.Path(), t / "Schemes\\");
  EXPECT_FALSE(t.IsFolder("Schemes"));

  FolderPath on(true);
  ASSERT_TRUE(on.SetPath(t.Path()));
  ASSERT_TRUE(on.SubFolder("Schemes"));
  EXPECT_EQ(on.Path(), t / "Schemes\\");
  EXPECT_TRUE(t.IsFolder("Schemes"));

  FolderPath nested(true);
  nested.SetPath(t.Path());
  nested.SubFolder("a\\b");
  EXPECT_EQ(nested.Path(), t / "a\\b\\");
  EXPECT_TRUE(t.IsFolder("a\\b"));
}

TEST(FolderPathSubFolder, BareNameGivesARelativeFolder) {
  FolderPath folder;
  EXPECT_FALSE(folder.SetPath("TavrelSetup.exe"));
  EXPECT_TRUE(folder.SubFolder("Schemes"));
  EXPECT_EQ(folder.Path(), "Schemes\\");
  EXPECT_EQ(FolderPath().Join("Schemes.lst"), "Schemes.lst");
}

TEST(FolderPathSubFolder, FileStandingWhereTheFolderShouldBe) {
  TestFolder t;
  t.WriteFile("Schemes", {1, 2, 3});
  FolderPath folder(true);
  folder.SetPath(t.Path());
  EXPECT_TRUE(folder.SubFolder("Schemes"));
  EXPECT_EQ(folder.Path(), t / "Schemes\\");
  Names names{"stale"};
  EXPECT_EQ(folder.List("*.kbs", names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(t.IsFile("Schemes")) << "the file is left as it was";
}

TEST(FolderPathList, FilesOnlyAndMissingFolder) {
  TestFolder t;
  t.WriteFile("a.kbs", {});
  t.WriteFile("b.kbs", {1});
  t.WriteFile("c.txt", {});
  t.MakeFolder("x.kbs");
  FolderPath folder;
  folder.SetPath(t.Path());
  Names names{"stale"};
  EXPECT_EQ(folder.List("*.kbs", names), 2);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"a.kbs", "b.kbs"}));

  // The system's pattern also matches a name's short alias: an editor's backup "Notepad.kbs~"
  // is "NOTEPA~1.KBS" there. Only long names ending in ".kbs", in any case, are schemes.
  t.WriteFile("Notepad.kbs~", {1});
  t.WriteFile("a.kbsold", {1});
  t.WriteFile("a.kbs.bak", {1});
  t.WriteFile("UPPER.KBS", {1});
  t.WriteFile("Mixed.Kbs", {1});
  EXPECT_EQ(folder.List("*.kbs", names), 4);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"Mixed.Kbs", "UPPER.KBS", "a.kbs", "b.kbs"}));

  FolderPath missing;
  missing.SetPath(t / "nowhere\\");
  EXPECT_EQ(missing.List("*.kbs", names), 0);
  EXPECT_TRUE(names.empty());
}

TEST(FolderPathFiles, ExistsAndDelete) {
  TestFolder t;
  t.WriteFile("a.kbs", {});
  t.MakeFolder("sub");
  FolderPath folder;
  folder.SetPath(t.Path());
  EXPECT_TRUE(folder.Exists("a.kbs"));
  EXPECT_FALSE(folder.Exists("b.kbs"));
  EXPECT_TRUE(folder.Delete("a.kbs"));
  EXPECT_FALSE(t.IsFile("a.kbs"));
  EXPECT_FALSE(folder.Delete("a.kbs"));
  EXPECT_FALSE(folder.Delete("sub")) << "a folder is not a file";
  EXPECT_TRUE(t.IsFolder("sub"));
}

// Started by a bare name from another folder, a program still finds the folder of its own
// file, where the first command-line argument would give a path relative to the current one.
TEST(ModuleFolder, IndependentOfHowTheProgramWasStarted) {
  char current[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, current);  // the tests run in their own folder
  const std::string testbin = std::string(current) + "\\";
  EXPECT_EQ(ModuleFolder(), testbin);

  TestFolder t;
  const std::string probe = testbin + "scheme_module_probe.exe";
  std::string commandLine = "scheme_module_probe.exe out.txt";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessA(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, t.Path().c_str(), &si, &pi))
      << ::GetLastError();
  ::WaitForSingleObject(pi.hProcess, 30000);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);

  std::ifstream in(t / "out.txt");
  std::string module, byArgument;
  std::getline(in, module);
  std::getline(in, byArgument);
  EXPECT_TRUE(::lstrcmpiA(module.c_str(), testbin.c_str()) == 0) << module;
  EXPECT_EQ(byArgument, "");
  FolderPath schemes;
  schemes.SetPath(module);
  schemes.SubFolder("Schemes");
  EXPECT_TRUE(::lstrcmpiA(schemes.Path().c_str(), (testbin + "Schemes\\").c_str()) == 0);
}

}  // namespace
