// The editor's main dialog (template 102): the scheme list, the application path, the mapping
// list and the scheme commands. Win32.
#pragma once

#include <windows.h>

#include <string>

#include "DialogLayer.h"
#include "SchemeDocument.h"

class CSchemeEditorDlg : public CModalDialog {
 public:
  explicit CSchemeEditorDlg(const FolderPath& schemeFolder);

  std::string GetSelectedSchemeName() const;
  const SchemeRef& CurrentScheme() const { return current_; }
  void FillMappingList(SchemeRef scheme);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;  // Save; the dialog stays open
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  void FillSchemeCombo();
  void AddSchemeName(const std::string& name);
  void AddAboutToSystemMenu();
  void SetUpMappingList();
  void OpenSelectedScheme();
  // Rebuilds the index; a failure is shown in the file error box and the command goes on.
  void RebuildIndex();
  void OnNewScheme();
  void OnSaveSchemeAs();
  void OnDeleteScheme();
  void OnAddMapping();
  void OnModifyMapping();
  void OnDeleteMapping();
  int FirstSelectedRow() const;
  KeyChord RowChord(int row) const;
  bool PaintMinimized();

  SchemeStore store_;
  SchemeRef current_;
  void ScaleColumns(int dpi);

  HICON icon_ = nullptr;
  int columnDpi_ = 96;  // the DPI for which the list's columns are sized
};

// Runs the main dialog over the scheme folder until the user leaves it.
void RunSchemeEditor(const FolderPath& schemeFolder);
