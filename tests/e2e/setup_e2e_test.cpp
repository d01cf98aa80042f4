// The real TavrelSetup.exe on the Wine desktop, worked through its windows by messages: the
// scheme commands of the main dialog, the name dialog, the About box, the mapping list and the
// mapping dialog, with every message box checked and the files on disk read back.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "SchemeFormat.h"
#include "UiLanguage.h"
#include "service_e2e_support.h"
#include "setup_driver.h"

namespace {

using namespace setup_e2e;

// Texts of the editor, from its own tables in the language of the run.
const std::wstring kTextError = EditorText(IDS_NO_SCHEME_OPEN);
const std::wstring kTextSelectScheme = EditorText(IDS_SELECT_SCHEME);
const std::wstring kTextGetSchemeFailed = EditorText(IDS_GET_SCHEME_FAILED);
// "确定要删除方案 NAME 吗？": the scheme's name without ".kbs".
std::wstring DeleteSchemeText(const std::wstring& name) {
  return FormatUiText(EditorText(IDS_CONFIRM_DELETE_SCHEME), {name});
}
const std::wstring kTextDeleteFailed = EditorText(IDS_DELETE_FAILED);
const std::wstring kTextSchemeExists = EditorText(IDS_SCHEME_EXISTS);
const std::wstring kTextDamagedFile = EditorText(IDS_SCHEME_DAMAGED_FILE);
const std::wstring kTextVersion = EditorText(IDS_SCHEME_VERSION_DIFFERS);
const std::wstring kTextNameEmpty = EditorText(IDS_NAME_EMPTY);
const std::wstring kTextNameRefused = EditorText(IDS_NAME_NOT_FILE_NAME);
const std::wstring kTextNameReserved = EditorText(IDS_NAME_RESERVED);
const std::wstring kTextNoScheme = EditorText(IDS_INVALID_SCHEME);
const std::wstring kTextSelectRow = EditorText(IDS_SELECT_ITEM);
// "CHORD maps to nothing: ... Keep this mapping anyway?"
std::wstring NoTargetsText(const std::wstring& source) {
  return FormatUiText(EditorText(IDS_CONFIRM_NO_TARGETS), {source});
}
const std::wstring kTextPassesThrough = EditorText(IDS_PASSES_THROUGH);
const std::wstring kTextNoKey = EditorText(IDS_INVALID_KEY);
const std::wstring kTextSchemeChanged = EditorText(IDS_SCHEME_CHANGED);
const std::wstring kTextSelectKey = EditorText(IDS_SELECT_KEY);
const std::wstring kTextPathNotAnsi = EditorText(IDS_PATH_NOT_ANSI);
const std::wstring kTextDescriptionNotAnsi = EditorText(IDS_DESCRIPTION_NOT_ANSI);
const std::wstring kTextNameNotAnsi = EditorText(IDS_NAME_NOT_ANSI);
// Devanagari: no ANSI code page holds it, neither a Western nor a Chinese one.
const std::wstring kNoAnsiForm = L"\u0905";

// Size of a scheme file without mappings. The path does not change it: a new scheme with an empty
// path has this size, and so do the encoded bytes for "C:\t.exe" in the unreadable-file test. The
// count that this test alters starts at byte 259, which leaves four bytes up to 263.
constexpr std::size_t kEmptySchemeSize = 263;

// Builds a mapping in its stored form. Tests use it both to write scheme files and to compare with
// what is read back, so both sides pack chords the same way. Targets keep their order and may be
// empty or repeated; text is narrow because the file's description is.
KeyMapping Mapping(KeyChord source, std::vector<KeyChord> targets, const std::string& text) {
  KeyMapping m;
  m.source = PackChord(source);
  for (KeyChord t : targets) m.targets.push_back(PackChord(t));
  m.description = text;
  return m;
}

// A letter's virtual-key code is its upper-case ASCII code, so c must be 'A' to 'Z' or a digit. A
// lower-case letter would compile and name another key: 'a' is 0x61, which is VK_NUMPAD1.
constexpr KeyChord Key(char c, ModifierFlags modifiers = 0) {
  return {static_cast<std::uint16_t>(c), modifiers};
}

// Widens byte by byte, which is right for ASCII names only. It lets scheme file names be compared
// with the entries of the combo box, which come back as wide text.
std::vector<std::wstring> Names(std::vector<std::string> names) {
  std::vector<std::wstring> out;
  for (const std::string& n : names) out.emplace_back(n.begin(), n.end());
  return out;
}

std::wstring Selected(const Editor& editor) {
  const int i = editor.SchemeSelection();
  return i < 0 ? L"<none>" : editor.Schemes().at(static_cast<std::size_t>(i));
}

// Works on its own copy, so the caller's list keeps its order. Used where a test checks which
// schemes the combo lists but makes no claim about their order.
std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Exit with edits left unsaved: the question, answered No, then the end.
void ExitDroppingEdits(Editor& editor) {
  // The question is announced before the button is pressed, because it has to be answered while
  // the press is being handled. Call this only with edits pending: without them the announced
  // question does not come. The final true makes PostAndFollow demand that the program ends with
  // code 0.
  editor.Expect(Question(kTextSchemeChanged, IDNO));
  editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, true);
}

// ---- Scheme commands

TEST(SetupSchemes, EmptyFolderAtStartRefusesWhatNeedsASchemeAndNewWorks) {
  EditorFolder folder;
  RemoveDirectoryA(folder.Schemes().c_str());  // created at start when missing
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  EXPECT_NE(GetFileAttributesA(folder.Schemes().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(editor.Schemes().empty());
  EXPECT_EQ(editor.SchemeSelection(), -1);
  EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"");
  EXPECT_TRUE(editor.Rows().empty());

  // The refusals are not uniform: Save and Save As report that no scheme is open, Delete that none
  // is selected, Add has a text of its own, and Modify and Delete mapping ask for a row. Each box
  // is announced just before the press that raises it, since an unannounced one fails the test.
  editor.Expect(AppBox(kTextError));
  editor.Click(editor.Main(), kSaveButton);
  editor.Expect(AppBox(kTextError));  // Save As has no scheme to copy either
  editor.Click(editor.Main(), kSaveAsButton);
  editor.Expect(AppBox(kTextSelectScheme));
  editor.Click(editor.Main(), kDeleteSchemeButton);
  editor.Expect(AppBox(kTextNoScheme));
  editor.Click(editor.Main(), kAddButton);
  editor.Expect(AppBox(kTextSelectRow));
  editor.Click(editor.Main(), kModifyButton);
  editor.Expect(AppBox(kTextSelectRow));
  editor.Click(editor.Main(), kDeleteMappingButton);
  // Files() includes the index, so this also shows that starting on an empty folder writes no
  // Schemes.lst, and that none of the six refused commands left a file behind.
  EXPECT_TRUE(folder.Files().empty()) << "written: " << folder.Files().size();

  editor.NewScheme(L"abc");
  EXPECT_EQ(editor.Schemes(), Names({"abc.kbs"}));
  EXPECT_EQ(editor.SchemeSelection(), 0) << "the new scheme is the one on screen";
  // With value_or a missing file counts as size 0 and gives an ordinary failure here, where
  // value() would throw and end the test before the remaining checks.
  EXPECT_EQ(folder.Bytes("abc.kbs").value_or(std::vector<std::uint8_t>{}).size(), kEmptySchemeSize);
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"abc.kbs"});
  EXPECT_TRUE(folder.Strays().empty());
  editor.Exit();
}

TEST(SetupSchemes, TheSchemeFolderIsBesideTheProgramHoweverItIsStarted) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  keys_desktop::TempFolder elsewhere("tavrel-setup-cwd");
  // The program that is started stays the same; only its command line and its working directory
  // vary. A bare name, a relative path and a full path with further arguments must all lead to the
  // folder of the executable. Two of the cases run in a folder that has nothing to do with it.
  const struct {
    std::string commandLine;
    std::string directory;
  } cases[] = {
      {"TavrelSetup.exe", elsewhere.Path()},
      {".\\TavrelSetup.exe", folder.Path()},
      {keys_desktop::CommandLine({folder.Program(), "extra", "/x"}), elsewhere.Path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // Without this, the index from the previous case would still be there and the check after Exit
    // would pass even if this start had rebuilt the index in the wrong place.
    DeleteFileA((folder.Schemes() + "Schemes.lst").c_str());  // rebuilt at start
    Editor editor(c.directory, folder.Program(), c.commandLine);
    ASSERT_TRUE(editor.Started());
    EXPECT_EQ(editor.Schemes(), Names({"a.kbs"}));
    EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\a.exe");
    editor.Exit();
    EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"});
    EXPECT_TRUE(folder.Strays().empty());
    // A Schemes folder here would show that the editor had created it relative to its working
    // directory.
    EXPECT_EQ(GetFileAttributesA(elsewhere.Join("Schemes").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// "另一个方案 OTHERS 也用于 PROGRAM，生效的是 INFORCE。\n\n仍要保存吗？"
std::wstring SharedProgramText(const std::wstring& others, const std::wstring& program,
                               const std::wstring& inForce) {
  // The order of the arguments matters, as the text's placeholders are filled by position: the
  // other schemes, the program, then the scheme that will act. For Editor.kbs taking over from
  // Notepad.kbs they are "Notepad.kbs", "NOTEPAD.EXE", "Editor.kbs".
  return FormatUiText(EditorText(IDS_SAVE_SHARED_PROGRAM), {others, program, inForce});
}
// "此方案不生效：生效的是 INFORCE（也用于 PROGRAM）"
std::wstring NotInForceText(const std::wstring& inForce, const std::wstring& program) {
  // Here the scheme in force comes first and the program second, the reverse of their order in
  // SharedProgramText.
  return FormatUiText(EditorText(IDS_NOT_IN_FORCE), {inForce, program});
}
// The line beside the path in the main dialog. The mapping dialog's kSourceKeyList has the same
// number, which is no clash because a control is looked up within one dialog.
constexpr int kInForceNote = 1020;

// A second scheme for one program: Save and Save As say before writing which of the two will
// act, and write only when told to; while the scheme on screen never acts, the line beside its
// path names the one that does.
TEST(SetupSchemes, ASecondSchemeForAProgramIsToldBeforeSavingAndWhileOnScreen) {
  EditorFolder folder;
  // The names are chosen for their sort order, since of two schemes for one program the first by
  // name acts. Editor.kbs comes before Notepad.kbs and will displace it, while Rest.kbs comes
  // after All.kbs and will not.
  const KeyMapping m = Mapping(Key('D', kModCtrl), {{VK_HOME, 0}}, "d");
  folder.WriteScheme("Notepad.kbs", "notepad.exe", {m});
  folder.WriteScheme("Editor.kbs", "");
  folder.WriteScheme("All.kbs", "*");
  folder.WriteScheme("Rest.kbs", "");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(Selected(editor), L"All.kbs");
  EXPECT_EQ(editor.Text(editor.Main(), kInForceNote), L"");

  // Editor.kbs sorts first: it would take Notepad.kbs's place. Cancel writes nothing.
  editor.SelectScheme(L"Editor.kbs");
  editor.SetText(editor.Main(), kPathEdit, L"NOTEPAD.EXE");
  // The file says "notepad.exe" and the field "NOTEPAD.EXE", yet the question must come, so
  // programs are matched without regard to case. The text quotes the field's spelling. Editor.kbs
  // is named as the one in force although it has not been saved with this program yet.
  const std::wstring first = SharedProgramText(L"Notepad.kbs", L"NOTEPAD.EXE", L"Editor.kbs");
  editor.Expect(Confirm(first, IDCANCEL));
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("Editor.kbs").value().applicationPath, "");
  editor.Expect(Confirm(first, IDOK));
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("Editor.kbs").value().applicationPath, "NOTEPAD.EXE");
  EXPECT_EQ(editor.Text(editor.Main(), kInForceNote), L"") << "Editor.kbs is the one in force";

  // Notepad.kbs, on screen, now never acts, and says so.
  editor.SelectScheme(L"Notepad.kbs");
  // The note quotes the program as Editor.kbs spells it, in capitals, not as the scheme on screen
  // does: it describes the scheme that acts. The question for the copy further down uses the
  // lower-case spelling, because it is about what the copy itself would hold.
  EXPECT_EQ(editor.Text(editor.Main(), kInForceNote), NotInForceText(L"Editor.kbs", L"NOTEPAD.EXE"));

  // Save As copies the program along: a copy "Copy" would come first of the three.
  HWND name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"Copy");
  // Both existing schemes are listed in name order, joined with the separator from the editor's
  // own tables, so the expected text is right in either language. "Copy.kbs" sorts before
  // "Editor.kbs" and "Notepad.kbs" and would therefore be the one in force.
  editor.Expect(Confirm(SharedProgramText(L"Editor.kbs" + EditorText(IDS_NAME_SEPARATOR) + L"Notepad.kbs", L"notepad.exe",
                                          L"Copy.kbs"),
                        IDCANCEL));
  editor.Close(name, IDOK);
  EXPECT_FALSE(folder.Read("Copy.kbs").has_value()) << "Cancel wrote the copy";

  // Both for every other program: Rest.kbs comes after All.kbs.
  editor.SelectScheme(L"Rest.kbs");
  editor.SetText(editor.Main(), kPathEdit, L"*");
  // A path of "*" appears in the message as words, not as the asterisk. All.kbs stands in both
  // places: it is the other scheme and also the one that stays in force, because it sorts before
  // Rest.kbs. OK saves all the same, after which the note has something to say.
  editor.Expect(Confirm(SharedProgramText(L"All.kbs", EditorText(IDS_EVERY_OTHER_PROGRAM),
                                          L"All.kbs"),
                        IDOK));
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(editor.Text(editor.Main(), kInForceNote),
            NotInForceText(L"All.kbs", EditorText(IDS_EVERY_OTHER_PROGRAM)));

  // Another program: no question, and the line goes.
  editor.SetText(editor.Main(), kPathEdit, L"C:\\rest.exe");
  // No box is announced, so a question here would fail the test. The note is worked out anew on
  // saving, which is why it is gone without the scheme being opened again.
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("Rest.kbs").value().applicationPath, "C:\\rest.exe");
  EXPECT_EQ(editor.Text(editor.Main(), kInForceNote), L"");
  editor.Exit();
}

// An editor's backup beside a scheme ("Notepad.kbs~", short alias NOTEPA~1.KBS) and a renamed
// old copy ("a.kbsold") match "*.kbs" by their short names alone: they are no schemes.
TEST(SetupSchemes, BackupsWhoseShortNameEndsInKbsAreNeitherListedNorIndexed) {
  EditorFolder folder;
  folder.WriteScheme("real.kbs", "C:\\real.exe");
  folder.WriteScheme("Notepad.kbs~", "C:\\backup.exe");
  folder.WriteScheme("a.kbsold", "C:\\old.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  EXPECT_EQ(editor.Schemes(), Names({"real.kbs"}));
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"real.kbs"});
  editor.Exit();
}

// New makes the new scheme the one on screen, so that the path and mappings typed next go into
// it; a name that exists creates nothing and leaves the scheme on screen as it was.
TEST(SetupSchemes, NewCreatesEmptySchemesShowsThemAndAlwaysRebuildsTheIndex) {
  EditorFolder folder;
  folder.WriteScheme("b.kbs", "C:\\b.exe", {Mapping(Key('B'), {Key('X')}, "b")});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(Selected(editor), L"b.kbs");
  const std::vector<Row> rows = editor.Rows();
  // The scheme on screen needs a row and a path to begin with; otherwise the later checks that New
  // shows an empty list and an empty path would prove nothing.
  ASSERT_EQ(rows.size(), 1u);

  // Each step first puts a scheme file into the folder behind the editor's back: the index
  // lists it only when the step rebuilt the index.
  struct Case {
    // ".kbs" is appended unless the name already ends in it in lower case: "def.kbs" stays,
    // "abc.KBS" becomes "abc.KBS.kbs". A single space is a name, not an empty one. "CONSOLE" and
    // "com10.x" only resemble device names and must be accepted. The order counts: the second
    // "abc" fails because the first made the file.
    std::wstring name;
    std::string created;  // empty: nothing is created
    bool exists;          // the name's file is there already
  } cases[] = {
      {L"abc", "abc.kbs", false},
      {L"abc", "", true},
      {L"abc.KBS", "abc.KBS.kbs", false},
      {L"def.kbs", "def.kbs", false},
      {L" ", " .kbs", false},
      {L"CONSOLE", "CONSOLE.kbs", false},
      {L"com10.x", "com10.x.kbs", false},
  };
  std::vector<std::wstring> listed = {L"b.kbs"};
  int late = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    // A fresh name for each step. A file that an earlier step had already brought into the index
    // could not show whether this step rebuilt it.
    const std::string lateName = "late" + std::to_string(late++) + ".kbs";
    folder.WriteScheme(lateName, "C:\\late.exe");
    if (c.exists) editor.Expect(SchemeBox(kTextSchemeExists));
    editor.NewScheme(c.name);
    if (!c.created.empty()) {
      listed.emplace_back(c.created.begin(), c.created.end());
      const auto created = folder.Read(c.created);
      ASSERT_TRUE(created.has_value());
      EXPECT_EQ(created->applicationPath, "");
      EXPECT_TRUE(created->mappings.empty());
      EXPECT_EQ(folder.Bytes(c.created).value().size(), kEmptySchemeSize);
    }
    // The late files are missing from the expected list on purpose. The combo gains only the
    // schemes made through New, although the rebuilt index lists the late ones as well.
    EXPECT_EQ(Sorted(editor.Schemes()), Sorted(listed));
    if (!c.created.empty()) {
      EXPECT_EQ(Narrow(Selected(editor)), c.created);
      EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"");
      EXPECT_TRUE(editor.Rows().empty());
    } else {
      // The name is fixed because the one refused case comes straight after the one that created
      // abc.kbs, which is therefore still on screen. A refused case placed elsewhere in the table
      // would need another name here.
      EXPECT_EQ(Selected(editor), L"abc.kbs") << "the scheme on screen stays";
    }
    const auto indexed = folder.IndexedNames();
    ASSERT_TRUE(indexed.has_value());
    // An exact count, so that a name the rebuild entered twice fails as well as one it left out.
    EXPECT_EQ(std::count(indexed->begin(), indexed->end(), lateName), 1) << "index not rebuilt";
  }

  // Cancel in New still rebuilds the index; Cancel in Save As does nothing at all.
  folder.WriteScheme("cancel.kbs", "C:\\late.exe");
  HWND name = editor.ClickForDialog(editor.Main(), kNewButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"never");
  editor.Close(name, IDCANCEL);
  auto indexed = folder.IndexedNames();
  ASSERT_TRUE(indexed.has_value());
  EXPECT_EQ(std::count(indexed->begin(), indexed->end(), "cancel.kbs"), 1);
  const std::vector<std::string> files = folder.Files();
  // A second file is needed here: cancel.kbs is in the index already, so it could not tell whether
  // cancelling Save As rebuilt anything.
  folder.WriteScheme("cancel2.kbs", "C:\\late.exe");
  name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"never");
  editor.Close(name, IDCANCEL);
  indexed = folder.IndexedNames();
  EXPECT_EQ(std::count(indexed->begin(), indexed->end(), "cancel2.kbs"), 0);
  EXPECT_EQ(Sorted(editor.Schemes()), Sorted(listed));
  editor.Exit();
}

TEST(SetupSchemes, NameDialogRefusesEmptyNamesAndNamesThatAreNotPlainFileNames) {
  EditorFolder folder;
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const struct {
    std::wstring name;
    const std::wstring& message;
  } cases[] = {
      {L"", kTextNameEmpty},
      {L"..\\..\\x", kTextNameRefused},
      {L"..\\x", kTextNameRefused},
      {L"C:\\x", kTextNameRefused},
      {L"sub\\x", kTextNameRefused},
      {L"a/b", kTextNameRefused},
      {L"a:b", kTextNameRefused},
      {L"a*b", kTextNameRefused},
      {L"a?b", kTextNameRefused},
      {L"a\"b", kTextNameRefused},
      {L"a<b", kTextNameRefused},
      {L"a>b", kTextNameRefused},
      {L"a|b", kTextNameRefused},
      {L"a\tb", kTextNameRefused},
      {L"a\x01"
       L"b",
       kTextNameRefused},
      {L"CON", kTextNameReserved},
      {L"nul", kTextNameReserved},
      {L"Prn.kbs", kTextNameReserved},
      {L"aux.txt", kTextNameReserved},
      {L"com1", kTextNameReserved},
      {L"COM9", kTextNameReserved},
      {L"lpt1", kTextNameReserved},
      {L"LPT9.x.y", kTextNameReserved},
      {L"COM0", kTextNameReserved},
      {L"lpt\u00B2.kbs", kTextNameReserved},  // lpt².kbs
      {kNoAnsiForm, kTextNameNotAnsi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    HWND name = editor.ClickForDialog(editor.Main(), kNewButton, kNameCaption);
    ASSERT_NE(name, nullptr);
    editor.SetText(name, kNameEdit, c.name);
    editor.Expect(AppBox(c.message));
    editor.Click(name, IDOK);
    EXPECT_TRUE(IsWindow(name) && IsWindowVisible(name)) << "the name dialog closed";
    EXPECT_EQ(editor.Focus(), editor.Control(name, kNameEdit));
    EXPECT_EQ(editor.Text(name, kNameEdit), c.name);
    editor.Close(name, IDCANCEL);
  }
  EXPECT_TRUE(editor.Schemes().empty());
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_TRUE(folder.Strays().empty());
  EXPECT_EQ(GetFileAttributesA((folder.Path() + "..\\x.kbs").c_str()), INVALID_FILE_ATTRIBUTES);
  editor.Exit();
}

TEST(SetupSchemes, SaveWritesThePathFieldAndRefusesAPathTooLongForTheFile) {
  EditorFolder folder;
  const KeyMapping m = Mapping(Key('Q', kModCtrl), {Key('Z')}, "q");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {m});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\a.exe");

  folder.WriteScheme("late.kbs", "C:\\late.exe");
  editor.SetText(editor.Main(), kPathEdit, L"");
  // No program gets a scheme of an empty path: asked, and saved on Yes.
  editor.Expect(YesNo(FormatUiText(EditorText(IDS_SAVE_NO_PROGRAM), {EditorText(IDS_PATH_EMPTY)}),
                      IDYES));
  editor.Click(editor.Main(), kSaveButton);  // Enter's command; the dialog stays
  auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->applicationPath, "");
  EXPECT_EQ(saved->mappings, std::vector<KeyMapping>{m});
  const auto indexed = folder.IndexedNames();
  EXPECT_EQ(indexed, (std::vector<std::string>{"a.kbs", "late.kbs"}));

  const std::string longest = "C:\\" + std::string(247, 'p') + ".exe";  // 254 bytes
  ASSERT_EQ(longest.size(), 254u);
  editor.SetText(editor.Main(), kPathEdit, std::wstring(longest.begin(), longest.end()));
  editor.Click(editor.Main(), kSaveButton);
  saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->applicationPath, longest);

  const auto before = folder.Bytes("a.kbs");
  const std::string tooLong = "C:\\" + std::string(248, 'p') + ".exe";  // 255 bytes
  editor.SetText(editor.Main(), kPathEdit, std::wstring(tooLong.begin(), tooLong.end()));
  Box error = AppBox(L"a.kbs");
  error.textIsPart = true;
  editor.Expect(error);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Bytes("a.kbs"), before) << "the file changed";
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"Schemes.lst", "a.kbs", "late.kbs"}));
  EXPECT_TRUE(IsWindowVisible(editor.Main()));

  // The scheme in memory kept the path it had: Save As copies that one, and says that the copy
  // names the program of a.kbs, which stays in force.
  HWND name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"copy");
  editor.Expect(Confirm(SharedProgramText(L"a.kbs", std::wstring(longest.begin(), longest.end()),
                                          L"a.kbs"),
                        IDOK));
  editor.Close(name, IDOK);
  const auto copy = folder.Read("copy.kbs");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->applicationPath, longest);
  EXPECT_EQ(copy->mappings, std::vector<KeyMapping>{m});
  ExitDroppingEdits(editor);
}

TEST(SetupSchemes, FileErrorsShowTheStandardBoxAndTheDialogGoesOn) {
  EditorFolder folder;
  const KeyMapping m = Mapping(Key('Q', kModCtrl), {Key('Z')}, "q");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {m});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  // A file error box has the application's caption and names the file concerned. The match is
  // partial so that the system's own description of the error may vary.
  auto fileBox = [](const std::wstring& file) {
    Box box = AppBox(file);
    box.textIsPart = true;
    return box;
  };

  // The index held open by another program: the scheme is saved, the rebuild fails.
  {
    // The share mode of 0 lets no one else open the index until the handle is closed, so the
    // rebuild must fail. The scheme is written before the index, and that is why the new path is
    // on disk in spite of the error box.
    HANDLE held = CreateFileA((folder.Schemes() + "Schemes.lst").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    editor.SetText(editor.Main(), kPathEdit, L"C:\\b.exe");
    editor.Expect(fileBox(L"Schemes.lst"));
    editor.Click(editor.Main(), kSaveButton);
    CloseHandle(held);
    EXPECT_EQ(folder.Read("a.kbs").value().applicationPath, "C:\\b.exe");
  }

  // The scheme folder gone: Save and New tell of the file they could not write.
  for (const std::string& name : folder.Files()) DeleteFileA((folder.Schemes() + name).c_str());
  ASSERT_TRUE(RemoveDirectoryA(folder.Schemes().c_str()));
  editor.Expect(fileBox(L"a.kbs"));
  editor.Click(editor.Main(), kSaveButton);
  editor.Expect(fileBox(L"x.kbs"));
  editor.NewScheme(L"x");
  // The failed New must not leave an entry in the combo for a file that was not created.
  EXPECT_EQ(editor.Schemes(), Names({"a.kbs"}));
  EXPECT_TRUE(IsWindowVisible(editor.Main()));

  // Back again, the next Save works.
  ASSERT_TRUE(CreateDirectoryA(folder.Schemes().c_str(), nullptr));
  // The path was saved before the folder went, so no edit is pending now. Save writes from memory
  // regardless, which is what brings both the scheme and its index back.
  editor.Click(editor.Main(), kSaveButton);
  const auto a = folder.Read("a.kbs");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->applicationPath, "C:\\b.exe");
  EXPECT_EQ(a->mappings, std::vector<KeyMapping>{m});
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"});
  editor.Exit();
}

TEST(SetupSchemes, TextsWithoutAnAnsiFormAreRefusedNotStoredMangled) {
  EditorFolder folder;
  const KeyMapping m = Mapping(Key('Q', kModCtrl), {Key('Z')}, "q");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {m});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const auto before = folder.Bytes("a.kbs");
  // Marks whether the refused save got as far as the index. It must stay unlisted: the path is
  // checked before the scheme or the index is written.
  folder.WriteScheme("late.kbs", "C:\\late.exe");
  editor.SetText(editor.Main(), kPathEdit, L"C:\\" + kNoAnsiForm + L".exe");
  editor.Expect(AppBox(kTextPathNotAnsi));
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Bytes("a.kbs"), before);
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"});
  EXPECT_EQ(editor.Focus(), editor.Control(editor.Main(), kPathEdit));
  HWND name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"copy");
  // Save As takes the path held in memory, which the refused save left at "C:\a.exe", and not the
  // field. The copy therefore names the program of a.kbs, and the question about a shared program
  // comes.
  editor.Expect(Confirm(SharedProgramText(L"a.kbs", L"C:\\a.exe", L"a.kbs"), IDOK));
  editor.Close(name, IDOK);
  EXPECT_EQ(folder.Read("copy.kbs").value().applicationPath, "C:\\a.exe")
      << "the scheme's path changed";

  const std::vector<Row> rows = editor.Rows();
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kSourceHotKey, Key('W'));
  editor.SetText(dialog, kDescriptionEdit, L"x" + kNoAnsiForm);
  editor.Expect(AppBox(kTextDescriptionNotAnsi));
  editor.Click(dialog, IDOK);
  EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the mapping dialog closed";
  EXPECT_EQ(editor.Focus(), editor.Control(dialog, kDescriptionEdit));
  editor.Close(dialog, IDCANCEL);
  // The chord set in the dialog is valid by itself. Unchanged rows show that the refusal of the
  // description, followed by Cancel, added no mapping.
  EXPECT_EQ(editor.Rows(), rows);
  ExitDroppingEdits(editor);
}

TEST(SetupSchemes, SaveAsCopiesTheSchemeAsItIsInMemoryAndLeavesEverythingElse) {
  EditorFolder folder;
  const KeyMapping m1 = Mapping(Key('A'), {Key('X'), Key('Y', kModShift)}, "first");
  const KeyMapping m2 = Mapping(Key('B', kModAlt), {}, "second");
  const KeyMapping m3 = Mapping(Key('C'), {Key('Z')}, "third");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {m1, m2, m3});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const auto aBytes = folder.Bytes("a.kbs");
  const auto indexBefore = folder.IndexedNames();

  // Unsaved edits: the path field (not part of the scheme until Save) and a deleted mapping.
  editor.SetText(editor.Main(), kPathEdit, L"C:\\other.exe");
  editor.SelectRow(0);
  editor.Expect(ConfirmDeleteRow(editor, IDOK));
  editor.Click(editor.Main(), kDeleteMappingButton);
  const std::vector<Row> rows = editor.Rows();
  ASSERT_EQ(rows.size(), 2u);

  HWND name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"b");
  editor.Expect(Confirm(SharedProgramText(L"a.kbs", L"C:\\a.exe", L"a.kbs"), IDOK));
  editor.Close(name, IDOK);
  const auto b = folder.Read("b.kbs");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->applicationPath, "C:\\a.exe");
  EXPECT_EQ(b->mappings, (std::vector<KeyMapping>{m2, m3}));
  EXPECT_EQ(folder.Bytes("a.kbs"), aBytes);
  EXPECT_EQ(folder.IndexedNames(), indexBefore) << "Save As rebuilt the index";
  EXPECT_EQ(editor.Schemes(), Names({"a.kbs", "b.kbs"}));
  EXPECT_EQ(Selected(editor), L"a.kbs");
  EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\other.exe");
  EXPECT_EQ(editor.Rows(), rows);

  // A name whose file exists: the store's message, nothing written.
  const auto bBytes = folder.Bytes("b.kbs");
  name = editor.ClickForDialog(editor.Main(), kSaveAsButton, kNameCaption);
  ASSERT_NE(name, nullptr);
  editor.SetText(name, kNameEdit, L"b.kbs");
  editor.Expect(SchemeBox(kTextSchemeExists));
  editor.Close(name, IDOK);
  EXPECT_EQ(folder.Bytes("b.kbs"), bBytes);
  EXPECT_EQ(editor.Schemes(), Names({"a.kbs", "b.kbs"}));

  // The current scheme is still a.kbs with its edit: Save writes it now.
  editor.Click(editor.Main(), kSaveButton);
  const auto a = folder.Read("a.kbs");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->applicationPath, "C:\\other.exe");
  EXPECT_EQ(a->mappings, (std::vector<KeyMapping>{m2, m3}));
  editor.Exit();
}

TEST(SetupSchemes, DeleteWholeSchemeOpensTheFollowingThenTheLastThenNothing) {
  EditorFolder folder;
  // The same mapping as the loop below writes into a.kbs. It is needed at the end, when the
  // deleted scheme is saved again from memory.
  const KeyMapping ma = Mapping(Key('A'), {Key('X')}, "a");
  for (char c : {'a', 'b', 'c'}) {
    folder.WriteScheme(
        std::string(1, c) + ".kbs", std::string("C:\\") + c + ".exe",
        {Mapping(Key(static_cast<char>(c - 'a' + 'A')), {Key('X')}, std::string(1, c))});
  }
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(Selected(editor), L"a.kbs");
  editor.SelectScheme(L"b.kbs");
  ASSERT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\b.exe");

  {
    // A file that another program holds open without delete sharing cannot go.
    HANDLE held = CreateFileA((folder.Schemes() + "b.kbs").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Two boxes from one press, announced in the order in which they appear: first the question,
    // then the failure. The scheme must stay listed and selected, since its file is still there.
    editor.Expect(Confirm(DeleteSchemeText(L"b"), IDOK));
    editor.Expect(AppBox(kTextDeleteFailed));
    editor.Click(editor.Main(), kDeleteSchemeButton);
    CloseHandle(held);
    EXPECT_EQ(editor.Schemes(), Names({"a.kbs", "b.kbs", "c.kbs"}));
    EXPECT_EQ(Selected(editor), L"b.kbs");
  }

  editor.Expect(Confirm(DeleteSchemeText(L"b"), IDCANCEL));
  editor.Click(editor.Main(), kDeleteSchemeButton);
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"Schemes.lst", "a.kbs", "b.kbs", "c.kbs"}));

  editor.Expect(Confirm(DeleteSchemeText(L"b"), IDOK));
  editor.Click(editor.Main(), kDeleteSchemeButton);
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"Schemes.lst", "a.kbs", "c.kbs"}));
  EXPECT_EQ(folder.IndexedNames(), (std::vector<std::string>{"a.kbs", "c.kbs"}));
  EXPECT_EQ(editor.Schemes(), Names({"a.kbs", "c.kbs"}));
  // The entry after the deleted one takes its place and is opened. When c.kbs, then the last
  // entry, is deleted next, there is none after it and the selection falls back to a.kbs.
  EXPECT_EQ(Selected(editor), L"c.kbs");
  EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\c.exe");
  ASSERT_EQ(editor.Rows().size(), 1u);
  EXPECT_EQ(editor.Rows()[0].description, L"c");

  editor.Expect(Confirm(DeleteSchemeText(L"c"), IDOK));
  editor.Click(editor.Main(), kDeleteSchemeButton);
  EXPECT_EQ(editor.Schemes(), Names({"a.kbs"}));
  EXPECT_EQ(Selected(editor), L"a.kbs");
  EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\a.exe");
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"});

  // The only entry: nothing left to open, the deleted scheme stays on screen and current.
  const std::vector<Row> rows = editor.Rows();
  editor.Expect(Confirm(DeleteSchemeText(L"a"), IDOK));
  editor.Expect(AppBox(kTextGetSchemeFailed));
  editor.Click(editor.Main(), kDeleteSchemeButton);
  EXPECT_TRUE(editor.Schemes().empty());
  EXPECT_EQ(editor.SchemeSelection(), -1);
  EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\a.exe");
  EXPECT_EQ(editor.Rows(), rows);
  EXPECT_TRUE(folder.Files().empty()) << "the index of no scheme is removed";

  // The file is gone but the scheme is still in memory, so Save creates it again with its path and
  // mapping and also creates the index anew.
  editor.Click(editor.Main(), kSaveButton);
  const auto a = folder.Read("a.kbs");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->applicationPath, "C:\\a.exe");
  EXPECT_EQ(a->mappings, std::vector<KeyMapping>{ma});
  EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"});
  editor.Exit();
}

TEST(SetupSchemes, AnUnreadableFileShowsItsMessageAndAnEmptyScheme) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe", {Mapping(Key('A'), {Key('X')}, "a")});
  const std::vector<std::uint8_t> good = EncodeSchemeBytes("C:\\t.exe", {});
  ASSERT_EQ(good.size(), kEmptySchemeSize);
  std::vector<std::uint8_t> damaged = good;
  damaged[259] = 3;  // three mappings, none there
  std::vector<std::uint8_t> otherVersion = good;
  otherVersion[0] = 2;
  const std::wstring countOutside = FormatUiText(EditorText(IDS_FAULT_COUNT_OUTSIDE), {L"3"});
  const std::wstring headerCut = FormatUiText(EditorText(IDS_FAULT_HEADER_CUT), {L"100"});
  const std::wstring version2 = FormatUiText(EditorText(IDS_FAULT_OTHER_VERSION), {L"2"});
  // The box names the file and why; the note beside the path says why while it is on screen.
  const struct {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::wstring message;
    std::wstring why;
  } cases[] = {
      {"bad.kbs", damaged, FormatUiText(kTextDamagedFile, {L"bad.kbs", countOutside}),
       countOutside},
      {"cut.kbs", std::vector<std::uint8_t>(good.begin(), good.begin() + 100),
       FormatUiText(kTextDamagedFile, {L"cut.kbs", headerCut}), headerCut},
      {"v2.kbs", otherVersion, kTextVersion, version2},
  };
  for (const auto& c : cases) folder.WriteBytes(c.file, c.bytes);
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(Selected(editor), L"a.kbs");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    editor.SelectScheme(L"a.kbs");
    ASSERT_EQ(editor.Rows().size(), 1u);
    editor.Expect(SchemeBox(c.message));
    editor.SelectScheme(std::wstring(c.file.begin(), c.file.end()));
    EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"");
    EXPECT_TRUE(editor.Rows().empty());
    EXPECT_EQ(editor.Text(editor.Main(), kInForceNote),
              FormatUiText(EditorText(IDS_SCHEME_NOT_READ), {c.why}));
    EXPECT_EQ(folder.Bytes(c.file), c.bytes);
    EXPECT_EQ(folder.IndexedNames(), std::vector<std::string>{"a.kbs"}) << "left out of the index";
  }
  editor.Exit();
}

TEST(SetupSchemes, SystemMenuCommandsSixteenToThirtyOneOpenTheAboutBox) {
  EditorFolder folder;
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  // Windows keeps the low four bits of a system command for itself, so a program compares commands
  // with those bits cleared. 16, 17, 24 and 31 then all give 16, while the neighbours tried below
  // do not: 15 gives 0 and 32 stays 32.
  for (WPARAM command : {16, 17, 24, 31}) {
    SCOPED_TRACE(command);
    HWND about = editor.PostForDialog(WM_SYSCOMMAND, command, 0, kAboutCaption);
    ASSERT_NE(about, nullptr);
    // A modal dialog disables its owner while it is open. The check after Close shows that the
    // main dialog can be used again.
    EXPECT_FALSE(IsWindowEnabled(editor.Main())) << "the About box is not modal";
    const std::vector<std::wstring> texts = editor.Texts(about);
    // "Tavrel 方案编辑器 <the project's version> 版"
    const std::string version = TAVREL_VERSION_TEXT;
    const std::wstring line =
        FormatUiText(EditorText(IDS_ABOUT_VERSION), {std::wstring(version.begin(), version.end())});
    EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << Describe(texts);
    // The language in force, and how it came to be: the run's switch, or the system's language.
    const std::wstring language = EditorText(
        EditorLanguageSwitch().empty() ? IDS_LANGUAGE_BY_SYSTEM : IDS_LANGUAGE_BY_SWITCH);
    // The tag and the reason must stand in the same control, and in exactly one. Finding them in
    // two different texts would not show that the dialog connects them.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::wstring& t) {
                              return t.find(UiLanguageTag(EditorLanguage())) != std::wstring::npos &&
                                     t.find(language) != std::wstring::npos;
                            }),
              1)
        << Describe(texts);
    editor.Close(about, IDOK);
    EXPECT_TRUE(IsWindowEnabled(editor.Main()));
  }
  // Neighbours are ordinary system commands that do nothing here; the close box's command
  // ends the editor, asking nothing.
  editor.Post(WM_SYSCOMMAND, 15, 0);
  editor.Post(WM_SYSCOMMAND, 32, 0);
  // Posted directly, because this command ends the program and there is no main dialog left to
  // settle afterwards. WaitEnded then requires exit code 0 and fails on any question in the way,
  // as nothing was edited.
  PostMessageW(editor.Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
  editor.WaitEnded();
}

// ---- Language

// The value Language under HKCU\Software\Tavrel, as it was before a test, put back after it.
class LanguageSetting {
 public:
  // Has to run before the first Set, or the test's own value would be taken for the earlier one.
  // before_ stays empty when no string could be read, and the destructor takes that to mean that
  // there was no value.
  LanguageSetting() {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Language", RRF_RT_REG_SZ, nullptr, value, &size) ==
        ERROR_SUCCESS) {
      before_ = value;
    }
  }
  // As a destructor it also runs when an ASSERT leaves the test early, so the setting does not
  // stay behind for later runs. Without an earlier value the entry is deleted, since an empty
  // string would still be a setting.
  ~LanguageSetting() {
    if (before_) {
      Set(before_->c_str());
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Language");
    }
  }
  void Set(const wchar_t* value) const {
    // The size is in bytes and includes the terminating null, as REG_SZ requires: "zh-CN" has 5
    // characters, so (5 + 1) * 2 = 12 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Language", REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }

 private:
  static constexpr wchar_t kKey[] = L"Software\\Tavrel";
  std::optional<std::wstring> before_;
};

// The setting chooses the language, the switch beats it, and one that names no language of the
// editor is passed over: the About box says which is in force and why.
TEST(SetupLanguage, TheSettingChoosesTheSwitchBeatsItAndAnUnknownOneIsNamed) {
  if (!EditorLanguageSwitch().empty()) GTEST_SKIP() << "this run's own /lang: would decide";
  const UiLanguage system = UiLanguageOfDisplayLanguage(GetUserDefaultUILanguage());
  struct Case {
    const wchar_t* setting;
    const char* arguments;
    UiLanguage language;
    UINT how;
    const wchar_t* ignored;
  };
  const Case cases[] = {
      {L"zh-CN", "", UiLanguage::kChinese, IDS_LANGUAGE_BY_SETTING, nullptr},
      {L"en-us", "", UiLanguage::kEnglish, IDS_LANGUAGE_BY_SETTING, nullptr},
      {L"zh-CN", " /lang:en-US", UiLanguage::kEnglish, IDS_LANGUAGE_BY_SWITCH, nullptr},
      {L"en-US", " /LANG:zh-cn", UiLanguage::kChinese, IDS_LANGUAGE_BY_SWITCH, nullptr},
      {L"zh-TW", "", UiLanguage::kTraditionalChinese, IDS_LANGUAGE_BY_SETTING, nullptr},
      {L"zh-CN", " /lang:ja-JP", UiLanguage::kJapanese, IDS_LANGUAGE_BY_SWITCH, nullptr},
      {L"zh-MO", "", system, IDS_LANGUAGE_BY_SYSTEM, L"zh-MO"},
  };
  LanguageSetting setting;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.setting) + c.arguments);
    setting.Set(c.setting);
    EditorFolder folder;
    Editor editor(folder.Path(), folder.Program(),
                  keys_desktop::CommandLine({folder.Program()}) + c.arguments);
    ASSERT_TRUE(editor.Started());
    const std::vector<std::wstring> texts = editor.Texts(editor.Main());
    const std::wstring label = EditorTemplateTexts(IDD_SCHEME_EDITOR, c.language).at(0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), label), 1) << Describe(texts);
    HWND about = editor.PostForDialog(WM_SYSCOMMAND, IDM_ABOUTBOX, 0,
                                      EditorCaption(IDD_ABOUTBOX, c.language));
    ASSERT_NE(about, nullptr);
    std::wstring expected = FormatUiText(EditorText(IDS_LANGUAGE_IN_FORCE, c.language),
                                         {EditorText(c.how, c.language)});
    if (c.ignored) {
      expected += L"\r\n" + FormatUiText(EditorText(IDS_LANGUAGE_IGNORED, c.language),
                                           {c.ignored, UiLanguageTagList()});
    }
    EXPECT_EQ(editor.Text(about, IDC_ABOUT_LANGUAGE), expected);
    editor.Close(about, IDOK);
    editor.Exit();
  }
}

// ---- Mapping list

TEST(SetupMappings, RowsShowSourceTargetsAndDescriptionAndSaveWritesThem) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  std::vector<KeyMapping> many;
  for (char c = 'A'; c <= 'Z'; ++c) many.push_back(Mapping(Key(c, kModCtrl), {Key(c)}, "m"));
  folder.WriteScheme("many.kbs", "C:\\many.exe", many);
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const std::vector<Column> columns = editor.Columns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].header, EditorText(IDS_COLUMN_FROM));        // "从"
  EXPECT_EQ(columns[1].header, EditorText(IDS_COLUMN_TO));          // "到"
  EXPECT_EQ(columns[2].header, EditorText(IDS_COLUMN_DESCRIPTION));  // "说明"
  // The targets, the longest texts of a row, get the room that the chord leaves before the
  // description does.
  EXPECT_EQ(columns[0].width, 100);
  EXPECT_GT(columns[1].width, 150);
  EXPECT_GT(columns[1].width, columns[2].width);
  // The description column reaches the list's right edge: no empty fourth column beside it.
  auto fillsTheList = [&editor](const std::vector<Column>& shown) {
    RECT client{};
    GetClientRect(editor.Control(editor.Main(), kMappingList), &client);
    return shown.size() == 3 && shown[0].width + shown[1].width + shown[2].width == client.right;
  };
  EXPECT_TRUE(fillsTheList(columns)) << columns[2].width;
  for (const Column& c : columns) EXPECT_EQ(c.format, LVCFMT_LEFT);
  EXPECT_EQ(editor.ListExtendedStyle(),
            static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));

  const KeyMapping copyPaste = Mapping(Key('A', kModCtrl | kModShift),
                                       {Key('C', kModCtrl), Key('V', kModCtrl)}, "copy paste");
  const KeyMapping none = Mapping({VK_F5, 0}, {}, "none");
  const KeyMapping again = Mapping(Key('A', kModCtrl | kModAlt), {Key('X')}, "again");
  editor.AddMapping(Key('A', kModCtrl | kModShift), {Key('C', kModCtrl), Key('V', kModCtrl)},
                    L"copy paste");
  editor.AddMapping({VK_F5, 0}, {}, L"none");
  editor.AddMapping(Key('A', kModCtrl | kModAlt), {Key('X')}, L"again");
  const std::vector<Row> want = {
      {L"Ctrl+Shift+A", L"Ctrl+C, Ctrl+V", L"copy paste", ('A' << 16) | 3, false},
      {L"F5", kTextPassesThrough, L"none", VK_F5 << 16, false},
      {L"Ctrl+Alt+A", L"X", L"again", ('A' << 16) | 6, false},
  };
  EXPECT_EQ(editor.Rows(), want);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings.size(), 0u) << "written before Save";

  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->mappings, (std::vector<KeyMapping>{copyPaste, again, none}));
  EXPECT_EQ(editor.Rows(), want) << "Save reordered the list";

  // Rows enough for the vertical scroll bar: the column gives it room, and no horizontal one
  // appears.
  editor.SelectScheme(L"many.kbs");
  ASSERT_EQ(editor.Rows().size(), 26u);
  const HWND list = editor.Control(editor.Main(), kMappingList);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL);
  EXPECT_TRUE(fillsTheList(editor.Columns()));
  editor.Exit();
}

// The mapping dialog's three kinds: a key from the key list held as another, a text in the
// multi-line field; each refused with its reason when its fields make no mapping, shown in the
// list as its kind, saved with its marks, and opened again as what it is.
// The mapping dialog's refusal of OK, by a part of its text.
Box Refusal(const std::wstring& part) {
  Box box = AppBox(part);
  box.textIsPart = true;
  return box;
}

TEST(SetupMappings, HeldRemapsAndTextsAreEnteredShownAndSavedAsTheirKinds) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  auto checked = [](HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  };

  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(checked(dialog, kKindChords));
  EXPECT_TRUE(editor.Shown(dialog, kTargetList));
  EXPECT_FALSE(editor.Shown(dialog, kTextEdit));
  const std::vector<std::wstring> keys = editor.ComboEntries(dialog, kSourceKeyList);
  for (const wchar_t* key : {L"Caps Lock", L"Ctrl", L"Left Ctrl", L"Right Alt", L"Left Win",
                             L"Volume Mute", L"Play Pause"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << Narrow(key);
  }
  editor.PickEntry(dialog, kSourceKeyList, L"Caps Lock");
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{VK_CAPITAL, 0}));
  editor.Click(dialog, kKindHeld);
  EXPECT_FALSE(editor.Shown(dialog, kTargetList));
  EXPECT_TRUE(editor.Shown(dialog, kTargetKeyList));
  editor.Expect(Refusal(EditorText(IDS_NO_HELD_KEY)));  // no key to act as
  editor.Click(dialog, IDOK);
  editor.SetHotKey(dialog, kSourceHotKey, Key('A', kModShift));
  editor.PickEntry(dialog, kTargetKeyList, L"Ctrl");
  editor.Expect(Refusal(EditorText(IDS_HELD_SOURCE_MODIFIERS)));  // a held source has none
  editor.Click(dialog, IDOK);
  editor.PickEntry(dialog, kSourceKeyList, L"Caps Lock");
  ASSERT_TRUE(editor.Close(dialog, IDOK));

  dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kSourceHotKey, Key('M', kModCtrl | kModShift));
  editor.Click(dialog, kKindText);
  EXPECT_TRUE(editor.Shown(dialog, kTextEdit));
  EXPECT_FALSE(editor.Shown(dialog, kTargetHotKey));
  editor.Expect(Refusal(EditorText(IDS_TEXT_EMPTY)));  // "文本不可为空"
  editor.Click(dialog, IDOK);
  editor.SetText(dialog, kTextEdit, L"Kind regards,\r\n\u5F20\u4F1F");
  ASSERT_TRUE(editor.Close(dialog, IDOK));

  const std::vector<Row> want = {
      {L"Caps Lock", L"Ctrl" + EditorText(IDS_HELD_SUFFIX), L"", (VK_CAPITAL << 16) | kModHeld, false},
      {L"Ctrl+Shift+M", L"\"Kind regards,\u21B5\u5F20\u4F1F\"", L"",
       ('M' << 16) | kModText | kModCtrl | kModShift, false},
  };
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  KeyMapping held;
  held.source = PackChord({VK_CAPITAL, kModHeld});
  held.targets = {PackChord({VK_CONTROL, kModHeld})};
  KeyMapping text;
  text.source = PackChord({'M', static_cast<ModifierFlags>(kModText | kModCtrl | kModShift)});
  for (const char16_t u : std::u16string(u"Kind regards,\n\u5F20\u4F1F")) {
    text.targets.push_back(PackChord({static_cast<std::uint16_t>(u), kModText}));
  }
  EXPECT_EQ(saved->mappings, (std::vector<KeyMapping>{held, text}));

  // Opened again, each shows its own kind with what it holds.
  editor.SelectRow(0);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(checked(dialog, kKindHeld));
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{VK_CAPITAL, 0}));
  EXPECT_EQ(editor.HotKey(dialog, kTargetHotKey), (KeyChord{VK_CONTROL, 0}));
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  editor.SelectRow(1);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(checked(dialog, kKindText));
  EXPECT_EQ(editor.Text(dialog, kTextEdit), L"Kind regards,\r\n\u5F20\u4F1F");
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, (std::vector<KeyMapping>{held, text}));
  editor.Exit();
}

// The fourth kind: the chord tapped in the target's controls, the key held from its own list,
// the tap time; each missing part refused, the list's row, the file, and the dialog again.
TEST(SetupMappings, AKeyTappedOrHeldIsEnteredShownAndSaved) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());

  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(editor.Shown(dialog, kTapHeldKeyList));
  editor.PickEntry(dialog, kSourceKeyList, L"Caps Lock");
  editor.Click(dialog, kKindTapHold);
  EXPECT_FALSE(editor.Shown(dialog, kTargetList));
  EXPECT_TRUE(editor.Shown(dialog, kTargetHotKey));
  EXPECT_TRUE(editor.Shown(dialog, kTapHeldKeyList));
  EXPECT_EQ(editor.Text(dialog, kTapTimeEdit), L"200");
  editor.Expect(Refusal(EditorText(IDS_NO_TAP_CHORD)));
  editor.Click(dialog, IDOK);
  editor.PickEntry(dialog, kTargetKeyList, L"Esc");  // Esc alone: the hot-key control cannot
  editor.Expect(Refusal(EditorText(IDS_NO_HELD_KEY)));
  editor.Click(dialog, IDOK);
  editor.PickEntry(dialog, kTapHeldKeyList, L"Left Ctrl");
  editor.SetText(dialog, kTapTimeEdit, L"20");
  editor.Expect(Refusal(EditorText(IDS_TAP_TIME_RANGE)));
  editor.Click(dialog, IDOK);
  editor.SetText(dialog, kTapTimeEdit, L"150");
  ASSERT_TRUE(editor.Close(dialog, IDOK));

  const std::vector<Row> want = {{L"Caps Lock", L"Esc / Left Ctrl" + EditorText(IDS_HELD_SUFFIX),
                                  L"", (VK_CAPITAL << 16) | kModTapHold, false}};
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  const KeyMapping tapHold{TapHoldSource({VK_CAPITAL, 0}),
                           TapHoldTargets({{VK_ESCAPE, 0}, VK_LCONTROL, 150}), ""};
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, std::vector<KeyMapping>{tapHold});

  // Opened again: its kind, its chord, its key and its time; OK keeps it as it was.
  editor.SelectRow(0);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kKindTapHold), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(editor.HotKey(dialog, kTargetHotKey), (KeyChord{VK_ESCAPE, 0}));
  EXPECT_EQ(editor.Text(dialog, kTapTimeEdit), L"150");
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, std::vector<KeyMapping>{tapHold});
  editor.Exit();
}

// Two steps: the second step's control, for chords only; the list's row, the file, and the
// dialog again; a first step that is a mapping of its own refused, with why.
TEST(SetupMappings, TwoStepsAreEnteredShownAndSavedAndAFirstStepOfItsOwnIsRefused) {
  EditorFolder folder;
  const KeyMapping j = Mapping(Key('J', kModCtrl), {{VK_END, 0}}, "j");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {j});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());

  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(editor.Shown(dialog, kSecondStepHotKey));
  editor.Click(dialog, kKindText);
  EXPECT_FALSE(editor.Shown(dialog, kSecondStepHotKey));
  editor.Click(dialog, kKindChords);
  editor.SetHotKey(dialog, kSourceHotKey, Key('J', kModCtrl));
  editor.SetHotKey(dialog, kSecondStepHotKey, Key('C'));
  editor.SetHotKey(dialog, kTargetHotKey, {VK_HOME, 0});
  editor.Click(dialog, kPlusButton);
  editor.Expect(Refusal(EditorText(IDS_FIRST_STEP_OWN).substr(2)));
  editor.Click(dialog, IDOK);
  editor.SetHotKey(dialog, kSourceHotKey, Key('K', kModCtrl));
  editor.SetHotKey(dialog, kSecondStepHotKey, Key('C', kModCtrl));
  ASSERT_TRUE(editor.Close(dialog, IDOK));

  const KeyMapping kc = TwoStepMapping({Key('K', kModCtrl), Key('C', kModCtrl)},
                                       {PackChord({VK_HOME, 0})}, "");
  const std::vector<Row> want = {
      {L"Ctrl+J", L"End", L"j", ('J' << 16) | kModCtrl, false},
      {L"Ctrl+K, Ctrl+C", L"Home", L"", ('K' << 16) | kModCtrl | kModTwoStep, false}};
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, (std::vector<KeyMapping>{j, kc}));

  // Opened again: both steps in their controls; OK keeps it as it was.
  editor.SelectRow(1);
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), Key('K', kModCtrl));
  EXPECT_EQ(editor.HotKey(dialog, kSecondStepHotKey), Key('C', kModCtrl));
  ASSERT_TRUE(editor.Close(dialog, IDOK));
  EXPECT_EQ(editor.Rows(), want);
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, (std::vector<KeyMapping>{j, kc}));
  editor.Exit();
}

// Every way of leaving the current scheme asks first when it has unsaved edits, and each answer
// does what it says; the files on disk tell.
TEST(SetupMappings, UnsavedEditsAreAskedAboutOnEveryWayOutAndEachAnswerHolds) {
  const KeyMapping old = Mapping(Key('A'), {Key('X')}, "a");
  const KeyMapping added = Mapping(Key('W'), {Key('V')}, "new");
  enum class Way { kExit, kEsc, kCloseBox, kOtherScheme };
  const struct {
    const char* name;
    Way way;
  } ways[] = {{"Exit", Way::kExit},
              {"Esc", Way::kEsc},
              {"close box", Way::kCloseBox},
              {"another scheme", Way::kOtherScheme}};
  for (const auto& way : ways) {
    for (const int answer : {IDYES, IDNO, IDCANCEL}) {
      SCOPED_TRACE(std::string(way.name) + ", answer " + std::to_string(answer));
      // A fresh folder and a new editor for each of the twelve combinations, because answering Yes
      // rewrites a.kbs and most of the ways end the program.
      EditorFolder folder;
      folder.WriteScheme("a.kbs", "C:\\a.exe", {old});
      folder.WriteScheme("b.kbs", "C:\\b.exe");
      const auto before = folder.Bytes("a.kbs");
      Editor editor(folder);
      ASSERT_TRUE(editor.Started());
      editor.AddMapping(Key('W'), {Key('V')}, L"new");
      // Both kinds of edit at once, a mapping and the path field, so that Yes has to save both and
      // No has to drop both.
      editor.SetText(editor.Main(), kPathEdit, L"C:\\changed.exe");
      const std::vector<Row> edited = editor.Rows();

      editor.Expect(Question(kTextSchemeChanged, answer));
      // Whether the scheme is left, which for the first three ways means that the program ends.
      // Changing to another scheme keeps the program running whatever the answer, so that case
      // passes false itself.
      const bool leaves = answer != IDCANCEL;
      HWND combo = editor.Control(editor.Main(), kSchemeCombo);
      switch (way.way) {
        case Way::kExit:
          editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, leaves);
          break;
        case Way::kEsc:
          // Esc goes to the edit as a key message, so it takes the dialog's keyboard handling and
          // not a button press. In the last argument the low word is a repeat count of 1, and the
          // 1 above it is the scan code of Esc.
          editor.PostAndFollow(editor.Control(editor.Main(), kPathEdit), WM_KEYDOWN, VK_ESCAPE,
                               0x00010001, leaves);
          break;
        case Way::kCloseBox:
          editor.PostAndFollow(editor.Main(), WM_SYSCOMMAND, SC_CLOSE, 0, leaves);
          break;
        case Way::kOtherScheme:
          // CB_SETCURSEL moves the selection without telling the dialog, so the notification is
          // posted separately, as a user's choice would send it. Entry 1 is b.kbs. The combo
          // already shows b.kbs while the question is open, and Cancel has to turn it back.
          SendMessageW(combo, CB_SETCURSEL, 1, 0);
          editor.PostAndFollow(editor.Main(), WM_COMMAND, MAKEWPARAM(kSchemeCombo, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(combo), false);
          break;
      }

      const auto saved = folder.Read("a.kbs");
      ASSERT_TRUE(saved.has_value());
      if (answer == IDYES) {
        EXPECT_EQ(saved->applicationPath, "C:\\changed.exe");
        EXPECT_EQ(saved->mappings, (std::vector<KeyMapping>{old, added}));
        EXPECT_EQ(folder.IndexedNames(), (std::vector<std::string>{"a.kbs", "b.kbs"}));
      } else {
        // No and Cancel alike must leave the file byte for byte as it was. They differ only in
        // what happens to the edits on screen.
        EXPECT_EQ(folder.Bytes("a.kbs"), before);
      }
      if (way.way != Way::kOtherScheme) {
        if (answer == IDCANCEL) {
          // Nothing changed: the edits are still on screen and still unsaved.
          EXPECT_EQ(editor.Rows(), edited);
          EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\changed.exe");
          // The same question coming a second time is the proof that Cancel kept the edits marked
          // as unsaved. This time No ends the program, again without writing.
          editor.Expect(Question(kTextSchemeChanged, IDNO));
          editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, true);
          EXPECT_EQ(folder.Bytes("a.kbs"), before);
        }
        continue;
      }
      if (answer == IDCANCEL) {
        EXPECT_EQ(Selected(editor), L"a.kbs") << "the combo left the current scheme";
        EXPECT_EQ(editor.Rows(), edited);
        EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\changed.exe");
        editor.Expect(Question(kTextSchemeChanged, IDNO));
        editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, true);
        continue;
      }
      // b.kbs is open now, with nothing to save: no question on the way out.
      EXPECT_EQ(Selected(editor), L"b.kbs");
      EXPECT_EQ(editor.Text(editor.Main(), kPathEdit), L"C:\\b.exe");
      EXPECT_TRUE(editor.Rows().empty());
      editor.Exit();
    }
  }
}

TEST(SetupMappings, NoQuestionWithoutChangesAndAFailedSaveStays) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe", {Mapping(Key('A'), {Key('X')}, "a")});
  folder.WriteScheme("b.kbs", "C:\\b.exe");
  const auto before = folder.Bytes("a.kbs");
  {
    // Edits undone, a mapping modified into what it was: nothing counts as changed.
    Editor editor(folder);
    ASSERT_TRUE(editor.Started());
    editor.SetText(editor.Main(), kPathEdit, L"C:\\x.exe");
    // The field is set back to the stored path. What counts is the difference from the saved
    // scheme, not that something was typed, so leaving for b.kbs must raise no question.
    editor.SetText(editor.Main(), kPathEdit, L"C:\\a.exe");
    editor.SelectRow(0);
    HWND dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
    ASSERT_NE(dialog, nullptr);
    editor.Close(dialog, IDOK);
    editor.SelectScheme(L"b.kbs");
    EXPECT_EQ(Selected(editor), L"b.kbs");
    editor.SelectScheme(L"a.kbs");
    editor.Exit();
  }
  {
    // Yes with a path the scheme file cannot hold: the save is refused and the editor stays.
    Editor editor(folder);
    ASSERT_TRUE(editor.Started());
    editor.SetText(editor.Main(), kPathEdit, L"C:\\" + kNoAnsiForm + L".exe");
    // One press leads to two boxes: Yes starts the save, and the save is refused for the path. The
    // false below requires the program to stay, since ending now would lose the edits that the
    // user asked to keep.
    editor.Expect(Question(kTextSchemeChanged, IDYES));
    editor.Expect(AppBox(kTextPathNotAnsi));
    editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, false);
    EXPECT_TRUE(IsWindow(editor.Main()));
    EXPECT_EQ(folder.Bytes("a.kbs"), before);
    HWND combo = editor.Control(editor.Main(), kSchemeCombo);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    editor.Expect(Question(kTextSchemeChanged, IDYES));
    editor.Expect(AppBox(kTextPathNotAnsi));
    editor.PostAndFollow(editor.Main(), WM_COMMAND, MAKEWPARAM(kSchemeCombo, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo), false);
    // The combo stood on b.kbs when the save failed. It has to return to the scheme that is really
    // open, or the next command would seem to act on the other one.
    EXPECT_EQ(Selected(editor), L"a.kbs");
    ExitDroppingEdits(editor);
    EXPECT_EQ(folder.Bytes("a.kbs"), before);
  }
}

// A file written elsewhere with two mappings for one chord: Modify and Delete act on the row
// selected, the second one here.
TEST(SetupMappings, TwoMappingsOfOneChordModifyAndDeleteActOnTheRowSelected) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe",
                     {Mapping(Key('Q'), {Key('X')}, "first"),
                      Mapping(Key('Q'), {Key('Y')}, "second")});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(editor.Rows().size(), 2u);

  editor.SelectRow(1);
  HWND dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), Key('Q'));
  EXPECT_EQ(editor.Text(dialog, kDescriptionEdit), L"second");
  EXPECT_EQ(editor.Targets(dialog), (std::vector<Editor::Entry>{{L"Y", 'Y' << 16}}));
  editor.SetText(dialog, kDescriptionEdit, L"edited");
  editor.Close(dialog, IDOK);  // the chord kept: nothing to replace, nothing asked
  std::vector<Row> rows = editor.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].description, L"first");
  EXPECT_EQ(rows[1].description, L"edited");

  // Delete takes the second row off the list and the second mapping out of the scheme.
  editor.SelectRow(1);
  editor.Expect(ConfirmDeleteRow(editor, IDOK));
  editor.Click(editor.Main(), kDeleteMappingButton);
  rows = editor.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].description, L"first");
  EXPECT_TRUE(rows[0].selected);
  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->mappings, std::vector<KeyMapping>{Mapping(Key('Q'), {Key('X')}, "first")});
  editor.Exit();
}

TEST(SetupMappings, ModifyKeepsTheRowCancelKeepsTheMappingDeleteSelectsTheNext) {
  EditorFolder folder;
  const KeyMapping a = Mapping(Key('A'), {Key('X')}, "a");
  const KeyMapping b = Mapping(Key('B'), {Key('Y')}, "b");
  const KeyMapping c = Mapping(Key('C'), {Key('Z')}, "c");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {a, b, c});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());

  editor.Expect(AppBox(kTextSelectRow));
  editor.Click(editor.Main(), kModifyButton);
  editor.Expect(AppBox(kTextSelectRow));
  editor.Click(editor.Main(), kDeleteMappingButton);

  // A new source chord: the mapping stays in its row.
  editor.SelectRow(1);
  HWND dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kSourceHotKey, Key('Z', kModCtrl));
  editor.Close(dialog, IDOK);
  std::vector<Row> rows = editor.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (Row{L"Ctrl+Z", L"Y", L"b", ('Z' << 16) | kModCtrl, false}));

  // Cancel after changes everywhere leaves the mapping as it was.
  editor.SelectRow(0);
  rows = editor.Rows();
  dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kSourceHotKey, Key('W'));
  editor.SetText(dialog, kDescriptionEdit, L"changed");
  editor.SetHotKey(dialog, kTargetHotKey, Key('V'));
  editor.Click(dialog, kPlusButton);
  editor.SelectTarget(dialog, 0);
  editor.Click(dialog, kMinusButton);
  editor.Close(dialog, IDCANCEL);
  EXPECT_EQ(editor.Rows(), rows);

  const KeyMapping b2 = Mapping(Key('Z', kModCtrl), {Key('Y')}, "b");
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Read("a.kbs").value().mappings, (std::vector<KeyMapping>{a, c, b2}));
  EXPECT_EQ(editor.Rows()[1].from, L"Ctrl+Z") << "Save moved the row";
  editor.SelectScheme(L"a.kbs");  // opened again: in the file's order
  rows = editor.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].from, L"Ctrl+Z");

  // Delete: Cancel keeps the row; then the middle, the last and the only row.
  editor.SelectRow(1);
  editor.Expect(ConfirmDeleteRow(editor, IDCANCEL));
  editor.Click(editor.Main(), kDeleteMappingButton);
  EXPECT_EQ(editor.Rows().size(), 3u);
  const struct {
    std::vector<std::wstring> left;
    int selected;
  } steps[] = {{{L"a", L"b"}, 1}, {{L"a"}, 0}, {{}, -1}};
  for (const auto& step : steps) {
    editor.Expect(ConfirmDeleteRow(editor, IDOK));
    editor.Click(editor.Main(), kDeleteMappingButton);
    rows = editor.Rows();
    std::vector<std::wstring> left;
    int selected = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      left.push_back(rows[i].description);
      if (rows[i].selected) selected = static_cast<int>(i);
    }
    EXPECT_EQ(left, step.left);
    EXPECT_EQ(selected, step.selected) << Describe(left);
  }
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Bytes("a.kbs").value().size(), kEmptySchemeSize);
  editor.Exit();
}

TEST(SetupMappings, StoredChordsWithOtherBitsAreShownAndKeptAsTheyAre) {
  EditorFolder folder;
  // Ctrl with the hot-key control's extended flag, as another tool might have stored it.
  const KeyMapping odd = Mapping({VK_LEFT, kModCtrl | 0x08}, {{VK_HOME, 0x08}}, "odd");
  folder.WriteScheme("a.kbs", "C:\\a.exe", {odd});
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const auto before = folder.Bytes("a.kbs");
  // The extra 0x08 does not show in the text but stays in the data: Ctrl is 2, so the low half is
  // 2 | 8 = 0x0A. Opening the mapping and pressing OK must not drop the bit, and the unchanged
  // bytes after Save prove that for the target too.
  ASSERT_EQ(editor.Rows(),
            (std::vector<Row>{{L"Ctrl+\u2190", L"Home", L"odd", (VK_LEFT << 16) | 0x0A}}));
  editor.SelectRow(0);
  HWND dialog = editor.ClickForDialog(editor.Main(), kModifyButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{VK_LEFT, kModCtrl | 0x08}));
  EXPECT_EQ(editor.Targets(dialog),
            (std::vector<Editor::Entry>{{L"Home", (VK_HOME << 16) | 0x08}}));
  editor.Close(dialog, IDOK);
  EXPECT_EQ(editor.Rows()[0].data, static_cast<std::uint32_t>((VK_LEFT << 16) | 0x0A));
  editor.Click(editor.Main(), kSaveButton);
  EXPECT_EQ(folder.Bytes("a.kbs"), before);
  editor.Exit();
}

// ---- Mapping dialog

TEST(SetupMappingDialog, ButtonsRefuseWhatIsMissingAndMoveAndRemoveTargets) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(editor.HotKey(dialog, kSourceHotKey), (KeyChord{0, 0}));
  EXPECT_EQ(editor.Text(dialog, kDescriptionEdit), L"");
  EXPECT_TRUE(editor.Targets(dialog).empty());
  EXPECT_EQ(editor.Focus(), editor.Control(dialog, kSourceHotKey));

  editor.Expect(AppBox(kTextNoKey));
  editor.Click(dialog, kPlusButton);
  editor.Expect(AppBox(kTextNoKey));
  editor.Click(dialog, IDOK);
  ASSERT_TRUE(IsWindow(dialog)) << "OK without a source key closed the dialog";
  for (int button : {kMinusButton, kUpButton, kDownButton}) {
    editor.Expect(AppBox(kTextSelectKey));
    editor.Click(dialog, button);
  }

  for (KeyChord t : {Key('A'), Key('B', kModShift), Key('C', kModAlt)}) {
    editor.SetHotKey(dialog, kTargetHotKey, t);
    editor.Click(dialog, kPlusButton);
  }
  editor.Click(dialog, kPlusButton);  // the control keeps its chord: a second one
  using Entry = Editor::Entry;
  const Entry a{L"A", 'A' << 16}, b{L"Shift+B", ('B' << 16) | kModShift},
      c{L"Alt+C", ('C' << 16) | kModAlt};
  ASSERT_EQ(editor.Targets(dialog), (std::vector<Entry>{a, b, c, c}));
  EXPECT_EQ(editor.TargetSelection(dialog), -1);

  const struct {
    int select;
    int button;
    std::vector<Entry> after;
    int selected;
  } steps[] = {
      {0, kUpButton, {a, b, c, c}, 0}, {3, kDownButton, {a, b, c, c}, 3},
      {1, kUpButton, {b, a, c, c}, 0}, {0, kDownButton, {a, b, c, c}, 1},
      {3, kMinusButton, {a, b, c}, 2}, {0, kMinusButton, {b, c}, 0},
      {1, kMinusButton, {b}, 0},       {0, kMinusButton, {}, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.select) + " " + std::to_string(step.button));
    editor.SelectTarget(dialog, step.select);
    editor.Click(dialog, step.button);
    EXPECT_EQ(editor.Targets(dialog), step.after);
    EXPECT_EQ(editor.TargetSelection(dialog), step.selected);
  }

  // OK with no targets asks first: Cancel goes back to the dialog, OK makes a mapping that
  // the list shows passing through.
  editor.SetHotKey(dialog, kSourceHotKey, {VK_F2, kModCtrl});
  editor.Expect(Confirm(NoTargetsText(L"Ctrl+F2"), IDCANCEL));
  editor.Click(dialog, IDOK);
  EXPECT_TRUE(IsWindowVisible(dialog)) << "Cancel closed the dialog";
  editor.Expect(Confirm(NoTargetsText(L"Ctrl+F2"), IDOK));
  editor.Close(dialog, IDOK);
  EXPECT_EQ(editor.Rows(),
            (std::vector<Row>{{L"Ctrl+F2", kTextPassesThrough, L"", (VK_F2 << 16) | kModCtrl}}));
  ExitDroppingEdits(editor);
}

// OK takes a chord typed into the target control and not yet added with "+" as the last
// target, once: never a second time for a chord that "+" already added.
TEST(SetupMappingDialog, OkAddsATargetTypedButNotAddedOnce) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  const struct {
    const char* what;
    // The chord stays in the control after "+", so OK has to tell a chord still waiting from one
    // already taken. The last two rows cover that: A and B added give just A and B, and A typed
    // again after adding it stays a single A. A second press of "+", by contrast, does add it
    // twice.
    std::vector<KeyChord> plussed;    // each typed, then "+"
    std::optional<KeyChord> typed;    // typed last, no "+"
    std::vector<KeyChord> targets;    // of the mapping after OK
  } cases[] = {
      {"typed only", {}, Key('X'), {Key('X')}},
      {"typed after two added", {Key('A'), Key('B', kModShift)}, Key('C', kModCtrl),
       {Key('A'), Key('B', kModShift), Key('C', kModCtrl)}},
      {"the last one added", {Key('A'), Key('B')}, std::nullopt, {Key('A'), Key('B')}},
      {"typed again as added", {Key('A')}, Key('A'), {Key('A')}},
  };
  std::vector<KeyMapping> want;
  // Each mapping gets its own source key, F1, F2 and so on. As the codes rise, the order in the
  // saved file is the order of entry, and want can be compared without sorting.
  std::uint16_t vk = VK_F1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
    ASSERT_NE(dialog, nullptr);
    editor.SetHotKey(dialog, kSourceHotKey, {vk, 0});
    for (KeyChord t : c.plussed) {
      editor.SetHotKey(dialog, kTargetHotKey, t);
      editor.Click(dialog, kPlusButton);
    }
    if (c.typed) editor.SetHotKey(dialog, kTargetHotKey, *c.typed);
    editor.Close(dialog, IDOK);
    want.push_back(Mapping({vk, 0}, c.targets, ""));
    ++vk;
  }

  // OK refused for a missing source still takes the typed target into the list, and the OK that
  // then succeeds does not take it a second time.
  HWND dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
  ASSERT_NE(dialog, nullptr);
  editor.SetHotKey(dialog, kTargetHotKey, Key('Z'));
  editor.Expect(AppBox(kTextNoKey));
  editor.Click(dialog, IDOK);
  ASSERT_TRUE(IsWindow(dialog));
  // The typed target is taken into the list before the source is checked, so it is there although
  // OK was refused. The expected mapping further down has a single Z, which shows that the second
  // OK did not add it again.
  EXPECT_EQ(editor.Targets(dialog), (std::vector<Editor::Entry>{{L"Z", 'Z' << 16}}));
  editor.SetHotKey(dialog, kSourceHotKey, {vk, 0});
  editor.Close(dialog, IDOK);
  want.push_back(Mapping({vk, 0}, {Key('Z')}, ""));

  editor.Click(editor.Main(), kSaveButton);
  const auto saved = folder.Read("a.kbs");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->mappings, want);
  editor.Exit();
}

// ---- One editor per scheme folder

TEST(SetupInstances, ASecondStartOnTheSameFolderBringsTheFirstToTheFrontAndEnds) {
  EditorFolder folder;
  folder.WriteScheme("a.kbs", "C:\\a.exe");
  Editor editor(folder);
  ASSERT_TRUE(editor.Started());
  // Left unsaved on purpose: if the second start had closed or reloaded the first editor, this row
  // would be gone or a question would have come up.
  editor.AddMapping(Key('W'), {Key('V')}, L"unsaved");
  const auto before = folder.Bytes("a.kbs");

  // Minimized, then with its mapping dialog open: the second start brings back what the user
  // works in, and nothing of the first editor changes.
  ShowWindow(editor.Main(), SW_MINIMIZE);
  ASSERT_TRUE(e2e::PumpUntil([&] { return IsIconic(editor.Main()) != FALSE; }, 5000));
  // The order matters: the first pass brings the main dialog back from its minimized state, and
  // only then can the second pass open the mapping dialog over it.
  for (const bool withDialog : {false, true}) {
    SCOPED_TRACE(withDialog ? "mapping dialog open" : "minimized");
    HWND dialog = nullptr;
    if (withDialog) {
      dialog = editor.ClickForDialog(editor.Main(), kAddButton, kMappingCaption);
      ASSERT_NE(dialog, nullptr);
    }
    keys_desktop::Process second;
    ASSERT_TRUE(second.Start(keys_desktop::CommandLine({folder.Program()}), folder.Path().c_str()));
    ASSERT_EQ(WaitForSingleObject(second.Handle(), 10000), WAIT_OBJECT_0)
        << "the second editor did not end";
    // Starts at a value that is neither success nor a usual exit code, so that a failed query
    // cannot look like a clean end with 0.
    DWORD code = 1234;
    EXPECT_TRUE(GetExitCodeProcess(second.Handle(), &code)) << GetLastError();
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(IsIconic(editor.Main()));
    // With the mapping dialog open the main dialog is disabled, so the dialog has to come to the
    // front and not its owner. The foreground may change slightly after the second program has
    // ended, hence the wait of up to 5 seconds.
    EXPECT_TRUE(e2e::PumpUntil([&] { return GetForegroundWindow() == (withDialog ? dialog : editor.Main()); }, 5000));
    if (dialog) editor.Close(dialog, IDCANCEL);
  }
  EXPECT_EQ(editor.Rows().size(), 1u) << "the first editor's edits are gone";
  EXPECT_EQ(folder.Bytes("a.kbs"), before);

  // An editor of another folder is another editor.
  EditorFolder other;
  other.WriteScheme("c.kbs", "C:\\c.exe");
  // Started while the first editor is still running, so the limit of one editor applies to a
  // scheme folder and not to the whole desktop.
  Editor third(other);
  ASSERT_TRUE(third.Started());
  EXPECT_EQ(third.Schemes(), Names({"c.kbs"}));
  third.Exit();

  editor.Expect(Question(kTextSchemeChanged, IDNO));
  editor.PostAndFollow(editor.Control(editor.Main(), kExitButton), BM_CLICK, 0, 0, true);
  // Once it has ended, the folder takes a new editor.
  Editor again(folder);
  ASSERT_TRUE(again.Started());
  again.Exit();
}

}  // namespace
