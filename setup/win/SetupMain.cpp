// TavrelSetup.exe: the application object and the program's entry.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "DialogLayer.h"
#include "EditorInstance.h"
#include "FolderPath.h"
#include "ProgramFolder.h"
#include "SchemeEditorDlg.h"

namespace {

class CSchemeEditorApp : public CApplication {
 protected:
  bool InitInstance() override {
    // A folder that the ANSI code page cannot spell: every scheme file would be read and
    // written under a path holding "?", so the editor names the folder and ends at once.
    if (const std::wstring folder = UnspellableProgramFolder(); !folder.empty()) {
      // "TavrelSetup 无法在此文件夹中工作：…系统代码页（N）不能表示此文件夹的名称，程序将找不到
      // 其中的 Schemes 文件夹。请把 Tavrel 文件夹移到系统代码页能表示的路径下（例如 C:\Tavrel），
      // 然后重新启动。"
      const std::wstring text =
          L"TavrelSetup \u65e0\u6cd5\u5728\u6b64\u6587\u4ef6\u5939\u4e2d\u5de5\u4f5c\uff1a\r\n\r\n" +
          folder + L"\r\n\r\n\u7cfb\u7edf\u4ee3\u7801\u9875\uff08" + std::to_wstring(::GetACP()) +
          L"\uff09\u4e0d\u80fd\u8868\u793a\u6b64\u6587\u4ef6\u5939\u7684\u540d\u79f0\uff0c"
          L"\u7a0b\u5e8f\u5c06\u627e\u4e0d\u5230\u5176\u4e2d\u7684 Schemes \u6587\u4ef6\u5939\u3002"
          L"\u8bf7\u628a Tavrel \u6587\u4ef6\u5939\u79fb\u5230\u7cfb\u7edf\u4ee3\u7801\u9875"
          L"\u80fd\u8868\u793a\u7684\u8def\u5f84\u4e0b\uff08\u4f8b\u5982 C:\\Tavrel\uff09\uff0c"
          L"\u7136\u540e\u91cd\u65b0\u542f\u52a8\u3002";
      ::MessageBoxW(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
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
