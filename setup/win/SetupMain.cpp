// TavrelSetup.exe: the application object and the program's entry.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "DialogLayer.h"
#include "EditorInstance.h"
#include "FolderPath.h"
#include "ProgramFolder.h"
#include "SchemeEditorDlg.h"
#include "UiLanguage.h"
#include "UiMessageBox.h"
#include "resource.h"

namespace {

class CSchemeEditorApp : public CApplication {
 protected:
  bool InitInstance() override {
    // A folder that the ANSI code page cannot spell: every scheme file would be read and
    // written under a path holding "?", so the editor names the folder and ends at once.
    if (const std::wstring folder = UnspellableProgramFolder(); !folder.empty()) {
      const std::wstring text = FormatUiText(UiText(IDS_FOLDER_UNSPELLABLE),
                                             {folder, std::to_wstring(::GetACP())});
      UiMessageBox(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
      return false;
    }
    // The module folder is the program file's own, however the program was started (a
    // relative argv[0] or a current folder elsewhere would move the schemes otherwise).
    moduleFolder_.SetPath(ModuleFolder());
    schemeFolder_ = FolderPath(true);
    schemeFolder_.SetPath(moduleFolder_.Path());
    schemeFolder_.SubFolder("Schemes");
    // A second editor on the same folder would overwrite the first one's saves: the running
    // one comes to the front instead.
    if (!instance_.Claim(schemeFolder_.Path())) return false;

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_HOTKEY_CLASS |
                                                           ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    RunSchemeEditor(schemeFolder_, &instance_);
    return false;
  }

 private:
  FolderPath moduleFolder_;
  FolderPath schemeFolder_;
  EditorInstance instance_;
};

CSchemeEditorApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return theApp.Run(instance);
}
