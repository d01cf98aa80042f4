// The real TavrelSetup.exe on the Wine desktop, worked by messages: two mappings for one chord
// (the note on a file that holds them, Delete of the row selected, the question before an edit
// replaces a mapping) and the question before a save that no program gets, with the
// files on disk read back.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemeFormat.h"
#include "UiLanguage.h"
#include "service_e2e_support.h"
#include "setup_driver.h"

namespace {

using namespace setup_e2e;

constexpr std::uint16_t kHome = 0x24, kEnd = 0x23;
constexpr KeyChord kCtrlShiftK{'K', kModCtrl | kModShift};
const std::vector<KeyChord> kThreeTargets = {{kHome, 0}, {kEnd, kModShift}, {'C', kModCtrl}};

std::vector<std::string> Descriptions(const std::vector<KeyMapping>& mappings) {
  std::vector<std::string> names;
  for (const KeyMapping& m : mappings) names.push_back(m.description);
  return names;
}

std::vector<std::wstring> RowDescriptions(const Editor& editor) {
  std::vector<std::wstring> names;
  for (const Row& row : editor.Rows()) names.push_back(row.description);
  return names;
}

std::wstring Note(const Editor& editor) { return editor.Text(editor.Main(), IDC_IN_FORCE_NOTE); }

std::wstring TwoMappingsNote(const std::wstring& chord) {
  return FormatUiText(EditorText(IDS_TWO_MAPPINGS_FIRST_ACTS), {chord});
}

std::wstring ReplaceText(const std::wstring& chord, const std::wstring& targets) {
  return FormatUiText(EditorText(IDS_REPLACE_MAPPING), {chord, targets});
}

// A file written elsewhere with two mappings for Ctrl+Shift+K, the second one the user's.
void WriteDuplicates(const EditorFolder& folder) {
  folder.WriteScheme("a.kbs", "C:\\a.exe",
                     {ChordMapping(kCtrlShiftK, kThreeTargets, "old"),
                      ChordMapping(kCtrlShiftK, {{kEnd, 0}}, "kept")});
}

TEST(SetupDuplicates, AFileWithTwoForAChordShowsBothAndDeleteRemovesTheRowSelected) {
  EditorFolder folder;
  WriteDuplicates(folder);
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  EXPECT_EQ(RowDescriptions(editor), (std::vector<std::wstring>{L"old", L"kept"}));
  EXPECT_EQ(Note(editor), TwoMappingsNote(L"Ctrl+Shift+K"));

  // The first row goes, as selected: the one the user keeps stays, in the list and the file.
  editor.SelectRow(0);
  editor.Expect(ConfirmDeleteRow(editor, IDOK));
  editor.Click(editor.Main(), kDeleteMappingButton);
  EXPECT_EQ(RowDescriptions(editor), std::vector<std::wstring>{L"kept"});
  EXPECT_EQ(Note(editor), L"") << "one mapping is left for the chord";
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved);
  EXPECT_EQ(Descriptions(saved->mappings), std::vector<std::string>{"kept"});
  editor.Exit();
}

TEST(SetupDuplicates, AddOfAMappedChordAsksNoKeepsTheDialogAndYesReplaces) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe",
                     {ChordMapping({'A', kModCtrl}, {{kHome, 0}}, "a"),
                      ChordMapping(kCtrlShiftK, kThreeTargets, "old")});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_TRUE(dialog);
  editor.SetHotKey(dialog, kSourceHotKey, kCtrlShiftK);
  editor.SetText(dialog, kDescriptionEdit, L"new");
  editor.SetHotKey(dialog, kTargetHotKey, {kEnd, 0});
  editor.Click(dialog, kPlusButton);

  const std::wstring question = ReplaceText(L"Ctrl+Shift+K", L"Home, Shift+End, \u2026");
  editor.Expect(YesNo(question, IDNO));
  editor.Click(dialog, IDOK);
  ASSERT_TRUE(IsWindowVisible(dialog)) << "No goes back to the mapping dialog";
  EXPECT_EQ(editor.Text(dialog, kDescriptionEdit), L"new");
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey).vk, 'K');
  EXPECT_EQ(editor.Targets(dialog).size(), 1u);
  EXPECT_EQ(RowDescriptions(editor), (std::vector<std::wstring>{L"a", L"old"}));

  editor.Expect(YesNo(question, IDYES));
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(RowDescriptions(editor), (std::vector<std::wstring>{L"a", L"new"}));

  // A Modify that moves a onto the chord asks too; the edited row stays, the other goes.
  editor.SelectRow(0);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_TRUE(dialog);
  editor.SetHotKey(dialog, kSourceHotKey, kCtrlShiftK);
  editor.Expect(YesNo(ReplaceText(L"Ctrl+Shift+K", L"End"), IDYES));
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(RowDescriptions(editor), std::vector<std::wstring>{L"a"});
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved);
  EXPECT_EQ(Descriptions(saved->mappings), std::vector<std::string>{"a"});
  editor.Exit();
}

// ---- A save that no program would get

std::wstring NoProgramText(UINT reason, const std::wstring& variable = {}) {
  return FormatUiText(EditorText(IDS_SAVE_NO_PROGRAM),
                      {FormatUiText(EditorText(reason), {variable})});
}

TEST(SetupNoProgram, SaveAsksWithCheckReasonNoKeepsTheEditsAndYesSaves) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe", {ChordMapping({'A', kModCtrl}, {{kHome, 0}}, "a")});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const struct {
    const wchar_t* path;
    std::wstring question;
  } cases[] = {
      {L"Tools\\edit.exe", NoProgramText(IDS_PATH_NOT_PROGRAM)},
      {L"note*.exe", NoProgramText(IDS_PATH_WILDCARD)},
      {L"", NoProgramText(IDS_PATH_EMPTY)},
      {L"%TAVREL_NOT_SET%\\a.exe", NoProgramText(IDS_PATH_UNDEFINED_VARIABLE, L"TAVREL_NOT_SET")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    editor.SetText(editor.Main(), kPathEdit, c.path);
    editor.Expect(YesNo(c.question, IDNO));
    editor.Click(editor.Main(), kSaveButton);
    EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), c.path) << "nothing lost";
    const auto kept = folder.Read("a.kbs");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->applicationPath, "C:\\a.exe") << "No writes nothing";
  }
  editor.SetText(editor.Main(), kPathEdit, L"Tools\\edit.exe");
  editor.Expect(YesNo(NoProgramText(IDS_PATH_NOT_PROGRAM), IDYES));
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->applicationPath, "Tools\\edit.exe");
  editor.Exit();
}

}  // namespace
