// The real TavrelSetup.exe on the Wine desktop, worked by messages: the mapping dialog's fifth
// kind, a program run or an address opened. Its refusals, the question about a program not found
// now, the list's rows, the file's bytes against the text form's, and the dialog opened again.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePageWin.h"
#include "SchemeFormat.h"
#include "SchemeText.h"
#include "UiLanguage.h"
#include "setup_driver.h"

namespace {

using namespace setup_e2e;

constexpr int kKindLaunch = IDC_KIND_LAUNCH, kLaunchRun = IDC_LAUNCH_RUN,
              kLaunchOpen = IDC_LAUNCH_OPEN, kLaunchLabel = IDC_LAUNCH_LABEL,
              kLaunchCommand = IDC_LAUNCH_COMMAND;

Box Refusal(const std::wstring& text) { return AppBox(text); }

Box ProgramNotFound(const std::wstring& program, int answer) {
  return Confirm(FormatUiText(EditorText(IDS_PROGRAM_NOT_FOUND), {program}), answer);
}

bool Checked(HWND dialog, int id) {
  return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The scheme the two mappings make, in the text form, as the scheme code writes it.
std::vector<std::uint8_t> ExpectedBytes() {
  ParsedScheme scheme;
  std::vector<TextError> errors;
  ParseSchemeText("application \"C:\\a.exe\"\n"
                  "Ctrl+Alt+T = run \"wt.exe -d %USERPROFILE%\" \"Terminal\"\n"
                  "F9 = open \"https://example.org/\xE5\xB8\xAE\xE5\x8A\xA9\"\n",
                  AnsiCodePage(), scheme, errors);
  EXPECT_TRUE(errors.empty()) << errors[0].message;
  return EncodeSchemeBytes(scheme.applicationPath, scheme.mappings);
}

TEST(SetupLaunch, ARunAndAnOpenAreRefusedAskedAboutShownSavedAndOpenedAgain) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());

  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(editor.Shown(dialog, kLaunchCommand));
  editor.SetHotKey(dialog, kSourceHotKey, {'T', kModCtrl | kModAlt});
  editor.SetText(dialog, kDescriptionEdit, L"Terminal");
  editor.Click(dialog, kKindLaunch);
  EXPECT_TRUE(editor.Shown(dialog, kLaunchCommand));
  EXPECT_FALSE(editor.Shown(dialog, kTargetHotKey));
  EXPECT_FALSE(editor.Shown(dialog, kTargetList));
  EXPECT_TRUE(Checked(dialog, kLaunchRun)) << "run is the verb until open is chosen";
  EXPECT_EQ(editor.Text(dialog, kLaunchLabel), EditorText(IDS_LAUNCH_COMMAND_LABEL));
  editor.Expect(Refusal(EditorText(IDS_COMMAND_EMPTY)));
  editor.Click(dialog, IDOK);
  editor.SetText(dialog, kLaunchCommand, std::wstring(1001, L'x'));
  editor.Expect(Refusal(EditorText(IDS_COMMAND_TOO_LONG)));
  editor.Click(dialog, IDOK);
  // A program not found now: Cancel keeps the dialog, OK keeps the mapping.
  editor.SetText(dialog, kLaunchCommand, L"wt.exe -d %USERPROFILE%");
  editor.Expect(ProgramNotFound(L"wt.exe", IDCANCEL));
  editor.Click(dialog, IDOK);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(editor.Rows().empty());
  editor.Expect(ProgramNotFound(L"wt.exe", IDOK));
  ASSERT_TRUE(editor.Close(dialog, IDOK));

  dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kSourceHotKey, {VK_F9, 0});
  editor.Click(dialog, kKindLaunch);
  editor.Click(dialog, kLaunchOpen);
  EXPECT_EQ(editor.Text(dialog, kLaunchLabel), EditorText(IDS_LAUNCH_ADDRESS_LABEL));
  editor.Expect(Refusal(EditorText(IDS_ADDRESS_EMPTY)));
  editor.Click(dialog, IDOK);
  editor.SetText(dialog, kLaunchCommand, L"https://example.org/\u5E2E\u52A9");
  ASSERT_TRUE(editor.Close(dialog, IDOK)) << "an address is opened, never looked for";

  const std::vector<Row> want = {
      {L"Ctrl+Alt+T", L"run \"wt.exe -d %USERPROFILE%\"", L"Terminal",
       ('T' << 16) | kModLaunch | kModCtrl | kModAlt, false},
      {L"F9", L"open \"https://example.org/\u5E2E\u52A9\"", L"", (VK_F9 << 16) | kModLaunch, false},
  };
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  const std::vector<std::uint8_t> bytes = ExpectedBytes();
  EXPECT_EQ(folder.Bytes("a.kbs"), bytes);

  // Opened again: the kind, the verb with its label, the command as typed; OK keeps each (the
  // run asked about once more).
  editor.SelectRow(0);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Checked(dialog, kKindLaunch));
  EXPECT_TRUE(Checked(dialog, kLaunchRun));
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{'T', kModCtrl | kModAlt}));
  EXPECT_EQ(editor.Text(dialog, kLaunchCommand), L"wt.exe -d %USERPROFILE%");
  editor.Expect(ProgramNotFound(L"wt.exe", IDOK));
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  editor.SelectRow(1);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Checked(dialog, kLaunchOpen));
  EXPECT_FALSE(Checked(dialog, kLaunchRun));
  EXPECT_EQ(editor.Text(dialog, kLaunchLabel), EditorText(IDS_LAUNCH_ADDRESS_LABEL));
  EXPECT_EQ(editor.Text(dialog, kLaunchCommand), L"https://example.org/\u5E2E\u52A9");
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Bytes("a.kbs"), bytes);
  editor.Exit();
}

}  // namespace
