// The editor's main dialog (template 102): the scheme list, the application path, the mapping
// list and the scheme commands. Win32.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "DialogLayer.h"
#include "EditorInstance.h"
#include "EditorRules.h"
#include "SchemeDocument.h"

class CSchemeEditorDlg : public CModalDialog {
 public:
  // instance, when given, learns the main dialog as soon as it exists.
  explicit CSchemeEditorDlg(const FolderPath& schemeFolder, EditorInstance* instance = nullptr);

  std::string GetSelectedSchemeName() const;
  const SchemeRef& CurrentScheme() const { return current_; }
  void FillMappingList(SchemeRef scheme);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // Save; the dialog stays open
  void OnCancel() override;  // Exit, Esc, the close box: asks first when edits are unsaved
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  bool PreTranslateMessage(MSG& msg) override;

 private:
  void FillSchemeCombo();
  void AddSchemeName(const std::string& name);
  void AddAboutToSystemMenu();
  void SetUpMappingList();
  void FitLastColumn();
  void TrackListTip(const MSG& msg);
  void OpenSelectedScheme();
  // The combo's selection changed: opens it, asking first when edits are unsaved; Cancel (or a
  // failed save) selects the current scheme's entry again.
  void OnSchemeSelected();
  // Saves the current scheme from the path field; false, with the reason shown, when it is not
  // saved.
  bool SaveCurrentScheme();
  bool HasUnsavedChanges() const;
  // True when the command that would drop the current scheme's edits may go on: nothing
  // unsaved, or the user's answer (Yes saves first, and a failed save stays).
  bool MayDropChanges();
  void RememberSaved(const Scheme& scheme);
  // The other schemes of the folder for the program that applicationPath names, were the file
  // fileName to name it.
  bool FindRivals(const std::string& fileName, const std::string& applicationPath,
                  ProgramRivals& rivals) const;
  // Before a scheme for applicationPath is written to fileName: when another scheme names that
  // program too, the user is told which one will be in force and may save anyway (true) or not.
  bool MayShareProgram(const std::string& fileName, const std::string& applicationPath);
  void ShowInForceNote();
  // The line beside the path: the in-force note, then one for each chord that several mappings
  // of the scheme on screen have.
  void ShowNotes();
  // Before Save writes a scheme that no program gets (check's reasons): the user may save
  // anyway (true) or not, and is then back at the path.
  bool MayNameNoProgram(const std::string& applicationPath);
  // Fills the path field from the standard Open dialog: a program's file name, or its full path.
  void OnBrowseProgram();
  void SelectCurrentSchemeEntry();
  // Rebuilds the index; a failure is shown in the file error box and the command goes on.
  void RebuildIndex();
  void OnNewScheme();
  void OnSaveSchemeAs();
  void OnDeleteScheme();
  void OnAddMapping();
  void OnModifyMapping();
  void OnDeleteMapping();
  int FirstSelectedRow() const;
  // Before an Add (editedIndex -1) or a Modify of row editedIndex takes a chord that another
  // mapping has: the user may replace that one (true) or go back to the mapping dialog. A chord
  // that would be a first step of two and a mapping of its own is refused, with why.
  bool MayReplace(HWND mappingDialog, const KeyMapping& edited, int editedIndex) const;
  bool PaintMinimized();

  SchemeStore store_;
  SchemeRef current_;
  SchemeSnapshot saved_;  // the current scheme as last opened or saved
  std::wstring inForceNote_;  // for the scheme on screen as its file holds it
  void ScaleColumns(int dpi);

  EditorInstance* instance_ = nullptr;
  HICON icon_ = nullptr;
  int columnDpi_ = 96;  // the DPI for which the list's columns are sized
  HWND listTips_ = nullptr;
  std::vector<std::wstring> wholeTargets_;  // each row's targets, whole, for its tooltip
  int tipCell_ = -1;                        // the cell whose text the tooltip holds
};

// Runs the main dialog over the scheme folder until the user leaves it.
void RunSchemeEditor(const FolderPath& schemeFolder, EditorInstance* instance = nullptr);
