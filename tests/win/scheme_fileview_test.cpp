// SchemeFileView over real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "SchemeFileView.h"
#include "SchemeFormat.h"
#include "scheme_test_folder.h"

namespace {

std::uint32_t Chord(std::uint16_t vk, std::uint16_t modifiers) {
  return PackChord({vk, modifiers});
}

const std::vector<KeyMapping> kMappings = {
    {Chord('A', kModCtrl), {Chord('C', kModCtrl), Chord(0x2E, 0)}, "copy then delete"},
    {Chord('A', kModShift), {Chord('B', 0)}, "b"},
    {Chord(0x70, 0), {}, ""},
};

class SchemeFileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.WriteFile("s.kbs", EncodeSchemeBytes("C:\\Apps\\tool.exe", kMappings));
  }
  TestFolder t;
};

TEST_F(SchemeFileViewTest, ReadsEveryField) {
  SchemeFileView view;
  ASSERT_TRUE(view.Open(t / "s.kbs"));
  ASSERT_TRUE(view.IsOpen());
  EXPECT_EQ(view.GetVersion(), 1);
  EXPECT_EQ(view.GetApplicationPath(), "C:\\Apps\\tool.exe");
  ASSERT_EQ(view.GetMappingCount(), 3);
  KeyMapping m;
  ASSERT_TRUE(view.ReadMapping(0, m));  // Shift+A sorts before Ctrl+A
  EXPECT_EQ(m, kMappings[1]);
  ASSERT_TRUE(view.ReadMapping(1, m));
  EXPECT_EQ(m, kMappings[0]);
  ASSERT_TRUE(view.ReadMapping(2, m));
  EXPECT_EQ(m, kMappings[2]);
}

TEST_F(SchemeFileViewTest, FindChordReplacesTargetsAndLeavesTheDescription) {
  SchemeFileView view;
  ASSERT_TRUE(view.Open(t / "s.kbs"));
  KeyMapping out{Chord(1, 1), {Chord(7, 7), Chord(8, 8), Chord(9, 9)}, "mine"};
  ASSERT_TRUE(view.FindChord('A', kModCtrl, out));
  EXPECT_EQ(out.source, Chord('A', kModCtrl));
  EXPECT_EQ(out.targets, kMappings[0].targets);
  EXPECT_EQ(out.description, "mine");
  ASSERT_TRUE(view.FindChord(0x70, 0, out));
  EXPECT_TRUE(out.targets.empty());

  const KeyMapping before = out;
  EXPECT_FALSE(view.FindChord('A', 0, out));
  EXPECT_EQ(out, before);
}

TEST_F(SchemeFileViewTest, ClosedAndFailedOpens) {
  SchemeFileView view;
  KeyMapping out;
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetApplicationPath(), "");
  EXPECT_FALSE(view.FindChord('A', kModCtrl, out));

  ASSERT_TRUE(view.Open(t / "s.kbs"));
  EXPECT_FALSE(view.Open(t / "missing.kbs")) << "a failed open still closes the old view";
  EXPECT_FALSE(view.IsOpen());
  EXPECT_FALSE(view.FindChord('A', kModCtrl, out));

  ASSERT_TRUE(view.Open(t / "s.kbs"));
  EXPECT_FALSE(view.Open(""));
  EXPECT_FALSE(view.IsOpen());

  t.WriteFile("empty.kbs", {});
  EXPECT_TRUE(view.Open(t / "empty.kbs")) << "opened, but an empty file cannot be mapped";
  EXPECT_FALSE(view.IsOpen());

  t.MakeFolder("dir.kbs");
  EXPECT_FALSE(view.Open(t / "dir.kbs"));
  view.Close();
  view.Close();
}

// Only the view is kept: no handle stays open, and the view alone keeps the file from being
// replaced until Close.
TEST_F(SchemeFileViewTest, KeepsNoHandleAndHoldsTheFileUntilClose) {
  SchemeFileView view;
  ASSERT_TRUE(view.Open(t / "s.kbs"));
  // An open file handle, even one shared for reading, would refuse an exclusive opener.
  HANDLE exclusive = ::CreateFileA((t / "s.kbs").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << ::GetLastError();
  if (exclusive != INVALID_HANDLE_VALUE) ::CloseHandle(exclusive);

  t.WriteFile("new.kbs", {1, 2, 3});
  EXPECT_FALSE(
      ::MoveFileExA((t / "new.kbs").c_str(), (t / "s.kbs").c_str(), MOVEFILE_REPLACE_EXISTING));
  view.Close();
  EXPECT_TRUE(
      ::MoveFileExA((t / "new.kbs").c_str(), (t / "s.kbs").c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST_F(SchemeFileViewTest, DamagedFileStaysInsideTheView) {
  std::vector<std::uint8_t> bytes = EncodeSchemeBytes("C:\\Apps\\tool.exe", kMappings);
  bytes.resize(263 + 8);  // the count says 3; one record is left
  t.WriteFile("cut.kbs", bytes);
  SchemeFileView view;
  ASSERT_TRUE(view.Open(t / "cut.kbs"));
  EXPECT_EQ(view.GetVersion(), 1);
  EXPECT_EQ(view.GetApplicationPath(), "C:\\Apps\\tool.exe");
  EXPECT_EQ(view.GetMappingCount(), 0);
  KeyMapping out;
  EXPECT_FALSE(view.FindChord('A', kModShift, out));
  EXPECT_FALSE(view.ReadMapping(0, out));
  EXPECT_FALSE(view.Image().IsSound());
}

}  // namespace
