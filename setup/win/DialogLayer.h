// The editor's thin dialog layer: the application object, a modal dialog base with its own
// message loop and pre-translate step, text exchange with the controls, the application's
// message boxes and the file error box. Win32.
#pragma once

#include <windows.h>

#include <string>

class FileError;

// The application object; one global instance. Its title, the editor's name (string
// IDS_PROGRAM_NAME), is the caption of every box of the editor.
class CApplication {
 public:
  CApplication();
  virtual ~CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  // Runs InitInstance once and answers the program's exit code.
  int Run(HINSTANCE instance);

  HINSTANCE Instance() const { return instance_; }
  // In the language in force at the call.
  std::wstring Title() const;

  static CApplication* Current() { return current_; }

 protected:
  // False ends the program after ExitInstance; the dialog program does all its work here.
  virtual bool InitInstance() = 0;
  virtual int ExitInstance() { return 0; }

 private:
  HINSTANCE instance_ = nullptr;
  static CApplication* current_;
};

// A modal dialog on a template of the program's resources, the template of the language in
// force (found by language explicitly, as Wine's and Windows' default look-ups differ). DoModal
// disables the owner, runs
// the dialog's own loop -- each message goes first to PreTranslateMessage, then to
// IsDialogMessage -- and answers the code given to EndDialog.
class CModalDialog {
 public:
  explicit CModalDialog(int templateId) : templateId_(templateId) {}
  virtual ~CModalDialog();
  CModalDialog(const CModalDialog&) = delete;
  CModalDialog& operator=(const CModalDialog&) = delete;

  // -1 when the dialog could not be created.
  INT_PTR DoModal(HWND owner);

  HWND Hwnd() const { return hwnd_; }
  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }
  // Moves the focus to a control the dialog way (WM_NEXTDLGCTL), so the default button follows.
  void FocusItem(int id) const;

  // The innermost dialog that runs modally, or null: the owner of the application's boxes.
  static CModalDialog* Active() { return active_; }

 protected:
  void EndDialog(INT_PTR result);

  // True when the message is consumed and reaches neither the control nor the dialog.
  virtual bool PreTranslateMessage(MSG& msg);

  // Answers whether the system is to set the focus (to the first tab stop).
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // WM_COMMAND other than IDOK and IDCANCEL; true when handled.
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  // Any other message; true when handled, with the dialog procedure's answer in result.
  virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                         INT_PTR& /*result*/) {
    return false;
  }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  int templateId_;
  HWND hwnd_ = nullptr;
  bool ended_ = false;
  INT_PTR result_ = IDCANCEL;
  CModalDialog* outer_ = nullptr;
  static CModalDialog* active_;
};

// A text of the program's STRINGTABLE in the language in force.
std::wstring UiText(UINT id);

// Text exchange: the controls speak UTF-16, stored data is ANSI (the system code page).
std::wstring AnsiToWide(const std::string& text);
// lossy, when given, tells whether some character had no ANSI form.
std::string WideToAnsi(const std::wstring& text, bool* lossy = nullptr);
std::wstring GetItemText(HWND dialog, int id);
// False, with out unchanged, when some character of the item's text has no ANSI form.
bool GetItemAnsi(HWND dialog, int id, std::string& out);
void SetItemAnsi(HWND dialog, int id, const std::string& text);

// A string of the program's resources (in the language the system picks); empty when there is
// none.
std::wstring ResourceText(UINT id);

// The application message box: the title as caption, OK, the warning icon, owned by the
// active dialog; for what the user can put right.
void AppMessageBox(const wchar_t* text);
void AppMessageBox(UINT textId);
// The same with the error icon, for a command that failed.
void AppErrorBox(UINT textId);
// The application message box with Yes, No and Cancel and the question icon: IDYES, IDNO or
// IDCANCEL.
int AppQuestionBox(const wchar_t* text);
int AppQuestionBox(UINT textId);
// OK and Cancel, the question icon, the title as caption. True for OK.
bool ConfirmBox(HWND owner, const wchar_t* text);
bool ConfirmBox(HWND owner, UINT textId);
// Tooltips of a dialog's controls: one tooltip window per dialog, owned by it; each control's
// text shows while the mouse rests on it. SetToolTipText changes a text (empty: none shows).
HWND CreateToolTips(HWND dialog);
void AddToolTip(HWND tips, HWND control, const std::wstring& text);
void SetToolTipText(HWND tips, HWND control, const std::wstring& text);

// Yes and No (and Cancel when asked for), the question icon, the program's name as caption:
// IDYES, IDNO or IDCANCEL.
int ChoiceBox(HWND owner, const wchar_t* text, bool withCancel = false);
// The standard box for a file error: what was being done, the file, and the system's own
// message (or the error's reason). The command ends; the dialog goes on.
void ShowFileErrorBox(const wchar_t* doing, const FileError& error);
void ShowFileErrorBox(UINT doingId, const FileError& error);
// The message text of that box.
std::wstring FileErrorText(const wchar_t* doing, const FileError& error);
