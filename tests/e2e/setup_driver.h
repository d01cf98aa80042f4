// The real scheme editor TavrelSetup.exe on the Wine desktop, worked through its windows by
// messages: a fresh folder with the program beside a prepared Schemes folder, its dialogs found
// by caption, combo box, edit, hot-key, list box and list view contents read and set, buttons
// pressed, and every message box answered only when the test expects it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "SchemeTextIds.h"
#include "UiLanguage.h"
#include "keys_desktop.h"
#include "resource.h"

namespace setup_e2e {

std::string Narrow(const std::wstring& text);

// Controls of the main dialog.
inline constexpr int kSchemeCombo = 1002, kNewButton = 1007, kSaveButton = IDOK,
                     kSaveAsButton = 1016, kPathEdit = 1001, kMappingList = 1015,
                     kDeleteSchemeButton = 1011, kAddButton = 1012, kModifyButton = 1013,
                     kDeleteMappingButton = 1014, kExitButton = IDCANCEL;
// The name dialog's edit.
inline constexpr int kNameEdit = 1017;
// Controls of the mapping dialog.
inline constexpr int kDescriptionEdit = 1000, kSourceHotKey = 1009, kTargetHotKey = 1010,
                     kTargetList = 1015, kPlusButton = 1018, kMinusButton = 1019, kUpButton = 1005,
                     kDownButton = 1006, kSourceKeyList = 1020, kKindChords = 1021,
                     kKindHeld = 1022, kKindText = 1023, kTargetKeyList = 1024, kTextEdit = 1025,
                     kKindTapHold = 1160, kTapHeldKeyList = 1161, kTapTimeEdit = 1162,
                     kSecondStepHotKey = 1200;

// The language of this run: TAVREL_EDITOR_LANG (a tag such as zh-CN), passed to the editor as
// /lang:; without it, the one that Windows' display language gives, and no switch.
UiLanguage EditorLanguage();
// The switch that the editor is started with in this run (empty when there is none).
std::string EditorLanguageSwitch();
// A text of the editor's own tables, from the built TavrelSetup.exe, in the run's language.
std::wstring EditorText(UINT id);
std::wstring EditorText(UINT id, UiLanguage language);
// The caption of one of the editor's dialog templates in the run's language.
const wchar_t* EditorCaption(int dialogId);
const wchar_t* EditorCaption(int dialogId, UiLanguage language);
// The texts of that template's controls, in template order (empty for a control without one, an
// ordinal such as an icon's as "").
std::vector<std::wstring> EditorTemplateTexts(int dialogId);
std::vector<std::wstring> EditorTemplateTexts(int dialogId, UiLanguage language);

// Captions.
// The editor's one name captions its main dialog and every box it shows.
inline const std::wstring kAppTitle = EditorText(IDS_PROGRAM_NAME);  // "Tavrel 方案编辑器"
inline const std::wstring kPromptCaption = kAppTitle;
inline const std::wstring kErrorCaption = kAppTitle;
inline const wchar_t* const kNameCaption = EditorCaption(IDD_SCHEME_NAME);  // "键盘映射方案"
inline const wchar_t* const kMappingCaption = EditorCaption(IDD_KEY_MAPPING);  // "键盘映射"
inline const wchar_t* const kAboutCaption = EditorCaption(IDD_ABOUTBOX);  // "关于 TavrelSetup"

// A message box the test expects: its caption, its text (whole, or a part of it), its buttons,
// its owner, and the button that answers it.
struct Box {
  enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
  enum class Owner { kActiveDialog, kNone };
  std::wstring caption;
  std::wstring text;
  bool textIsPart = false;
  Buttons buttons = Buttons::kOk;
  Owner owner = Owner::kActiveDialog;
  int answer = IDOK;
};
// The application message box: caption "TavrelSetup", OK, owned by the active dialog.
Box AppBox(const std::wstring& text);
// A question with OK and Cancel, caption "提示", owned by the main dialog, answered as given.
Box Confirm(const std::wstring& text, int answer);
// "Delete the mapping from FROM to TO?", for the row selected in the editor.
class Editor;
Box ConfirmDeleteRow(const Editor& editor, int answer);
// The application's question with Yes, No and Cancel, answered as given.
Box Question(const std::wstring& text, int answer);
// A question with Yes and No (and Cancel when asked for), caption "提示", answered as given.
Box YesNo(const std::wstring& text, int answer, bool withCancel = false);
// The scheme code's box: caption "Error", OK, no owner.
Box SchemeBox(const std::wstring& text);

// A mapping of chords, as a test writes it into a scheme file.
KeyMapping ChordMapping(KeyChord source, const std::vector<KeyChord>& targets,
                        const std::string& description);

// A scheme file read back from disk.
struct SchemeFile {
  std::string applicationPath;
  std::vector<KeyMapping> mappings;  // file order
};

// A scheme file; nothing when it is missing or not sound.
std::optional<SchemeFile> ReadSchemeFile(const std::string& path);

// A fresh folder holding a copy of TavrelSetup.exe and a Schemes folder beside it.
class EditorFolder {
 public:
  EditorFolder();
  EditorFolder(const EditorFolder&) = delete;
  EditorFolder& operator=(const EditorFolder&) = delete;

  const std::string& Path() const { return folder_.Path(); }
  std::string Schemes() const { return folder_.Join("Schemes\\"); }
  std::string Program() const { return folder_.Join("TavrelSetup.exe"); }

  void WriteScheme(const std::string& file, const std::string& app,
                   const std::vector<KeyMapping>& mappings = {}) const;
  void WriteBytes(const std::string& file, const std::vector<std::uint8_t>& bytes) const;
  std::optional<std::vector<std::uint8_t>> Bytes(const std::string& file) const;
  // The scheme as the file holds it; nothing when it is missing or not sound.
  std::optional<SchemeFile> Read(const std::string& file) const;
  // The names of the files in the Schemes folder (sorted), the index included.
  std::vector<std::string> Files() const;
  // The scheme file names that "Schemes.lst" lists (sorted), each checked to lie in the Schemes
  // folder; nothing when the index is missing or damaged.
  std::optional<std::vector<std::string>> IndexedNames() const;
  // Everything in the program's folder except the program and the Schemes folder.
  std::vector<std::string> Strays() const;

 private:
  keys_desktop::TempFolder folder_{"tavrel-setup"};
};

// One row of the mapping list.
struct Row {
  std::wstring from, to, description;
  std::uint32_t data = 0;
  bool selected = false;
  friend bool operator==(const Row&, const Row&) = default;
};
void PrintTo(const Row& row, std::ostream* out);

// A list view column.
struct Column {
  std::wstring header;
  int width = 0;
  int format = 0;
};

// TavrelSetup.exe of a folder, running. Each step posts its input, waits until the editor has
// dealt with it, answers the boxes the test announced with Expect (checking them), and fails
// the test on any box or dialog it was not told about, closing it so that the run can go on.
class Editor {
 public:
  // Started by its full path in its own folder, as the service starts it.
  explicit Editor(const EditorFolder& folder) : Editor(folder.Path(), folder.Program()) {}
  // commandLine: what the program sees as its command line (empty: its path, quoted).
  Editor(const std::string& directory, const std::string& program,
         const std::string& commandLine = {});
  // The editor whose main dialog this is, started by something else.
  explicit Editor(HWND mainDialog);
  ~Editor();  // Exit, then a kill if the program does not end
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool Started() const { return main_ != nullptr; }
  HWND Main() const { return main_; }
  DWORD ProcessId() const { return process_.Id(); }
  HWND Control(HWND dialog, int id) const { return GetDlgItem(dialog, id); }

  // Announces the next box.
  void Expect(const Box& box);
  // Fails for each announced box that has not appeared.
  void CheckExpectations();

  // Presses a button of a dialog and deals with the outcome.
  void Click(HWND dialog, int id);
  // Presses a button that opens a dialog with this caption; null (and a failure) when none
  // opens.
  HWND ClickForDialog(HWND dialog, int id, const wchar_t* caption);
  // Ends a dialog with a button; false (and a failure) when it is still open afterwards.
  bool Close(HWND dialog, int id);
  // Posts a message to the main dialog (a system command, say) and deals with the outcome.
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  // The same for a message that opens a dialog with this caption.
  HWND PostForDialog(UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* caption);
  // Waits for a dialog of the editor with this caption to show; null (and a failure) when none
  // does.
  HWND WaitForDialog(const wchar_t* caption, const std::string& cause);
  // Waits until a dialog has closed; false (and a failure) on timeout.
  bool WaitClosed(HWND dialog);
  // Lets the editor handle everything posted so far, then answers boxes until none is left.
  void Settle();
  // Posts a message and answers the announced boxes; ends: the program must then end with code
  // 0, else it must stay.
  void PostAndFollow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ends);
  // Exit: the program must end with code 0.
  void Exit();
  // The program must end with code 0 by itself (after a key or a system command, say); a box or
  // a question in its way fails the test.
  void WaitEnded();

  std::wstring Text(HWND dialog, int id) const;
  // The texts of all controls of a dialog, in window order.
  std::vector<std::wstring> Texts(HWND dialog) const;
  void SetText(HWND dialog, int id, const std::wstring& text);
  // The keyboard focus in the editor's user-interface thread.
  HWND Focus() const;

  // Scheme combo box.
  std::vector<std::wstring> Schemes() const;
  int SchemeSelection() const;
  // Selects the entry as a user would (the selection, then its notification).
  void SelectScheme(const std::wstring& name);

  // Mapping list.
  std::vector<Row> Rows() const;
  void SelectRow(int index);  // -1: none
  std::vector<Column> Columns() const;
  DWORD ListExtendedStyle() const;
  RECT RowRect(int index) const;  // screen coordinates

  // Hot-key controls and the target list of the mapping dialog.
  KeyChord HotKey(HWND dialog, int id) const;
  void SetHotKey(HWND dialog, int id, KeyChord chord);
  struct Entry {
    std::wstring text;
    std::uint32_t data;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend void PrintTo(const Entry& entry, std::ostream* out) {
      *out << '"' << Narrow(entry.text) << "\" " << std::hex << entry.data << std::dec;
    }
  };
  std::vector<Entry> Targets(HWND mappingDialog) const;
  // A combo box's entries (the mapping dialog's key lists).
  std::vector<std::wstring> ComboEntries(HWND dialog, int id) const;
  // Picks a key list's entry by its text as a user would (the selection, then its
  // notification).
  void PickEntry(HWND dialog, int id, const std::wstring& text);
  bool Shown(HWND dialog, int id) const { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }
  int TargetSelection(HWND mappingDialog) const;
  void SelectTarget(HWND mappingDialog, int index);
  RECT TargetRect(HWND mappingDialog, int index) const;  // screen coordinates

  // A mapping entered through the dialog by messages: Add, or Modify of a row.
  void AddMapping(KeyChord source, const std::vector<KeyChord>& targets,
                  const std::wstring& description);
  // A new scheme through New and the name dialog; announce the boxes first.
  void NewScheme(const std::wstring& name);

 private:
  bool Sync();
  HWND FindDialog(const wchar_t* caption) const;
  HWND FindUnknown() const;
  void Answer(HWND box);
  void Forget();

  keys_desktop::Process process_;
  HWND main_ = nullptr;
  std::vector<HWND> known_;  // dialogs of the editor that the test has opened
  std::vector<Box> expected_;
  unsigned marker_ = 0;
};

// The editor's main dialog in any process, or null.
HWND FindEditor();

// A real click (xdotool) at the centre of a window, or of a rectangle in screen coordinates.
void ClickOn(HWND window);
void ClickAt(const RECT& rect);
// Real key presses and typing (xdotool arguments, such as "key ctrl+Return" or "type abc").
void Xdo(const std::string& arguments);

// A list of texts for messages.
std::string Describe(const std::vector<std::wstring>& texts);

}  // namespace setup_e2e
