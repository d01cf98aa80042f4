// The service's removal of program copies moved aside by an upgrade, against the real file
// system: a copy still held stays, and nothing but such copies is touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "SetAsideCopies.h"
#include "scheme_test_folder.h"

namespace {

TEST(RemoveSetAsideCopies, DeletesTheFreeCopiesAndKeepsEverythingElse) {
  TestFolder folder;
  const char* removable[] = {"TavrelLib.dll.1.old", "TavrelService.exe.2.old",
                             "tavrelsetup.exe.3.OLD"};
  const char* kept[] = {"TavrelLib.dll", "TavrelLib.dll.old", "TavrelLib.dll.1a.old",
                        "TavrelNotes.old", "Other.dll.1.old"};
  for (const char* name : removable) folder.WriteFile(name, {'M', 'Z'});
  for (const char* name : kept) folder.WriteFile(name, {'M', 'Z'});
  folder.MakeFolder("TavrelLib.dll.5.old");
  // A copy that another program still has loaded refuses deletion, as this open does.
  folder.WriteFile("TavrelLib.dll.4.old", {'M', 'Z'});
  HANDLE held = CreateFileA((folder / "TavrelLib.dll.4.old").c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(RemoveSetAsideCopies(folder.Path()), 3);
  for (const char* name : removable) EXPECT_FALSE(folder.IsFile(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(folder.IsFile(name)) << name;
  EXPECT_TRUE(folder.IsFolder("TavrelLib.dll.5.old"));
  EXPECT_TRUE(folder.IsFile("TavrelLib.dll.4.old"));

  CloseHandle(held);
  EXPECT_EQ(RemoveSetAsideCopies(folder.Path()), 1);
  EXPECT_FALSE(folder.IsFile("TavrelLib.dll.4.old"));
}

TEST(RemoveSetAsideCopies, AnEmptyOrMissingFolderRemovesNothing) {
  EXPECT_EQ(RemoveSetAsideCopies(""), 0);
  TestFolder folder;
  EXPECT_EQ(RemoveSetAsideCopies(folder / "missing\\"), 0);
}

}  // namespace
