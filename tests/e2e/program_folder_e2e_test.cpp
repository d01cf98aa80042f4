// The programs started from a folder whose name the ANSI code page cannot spell (an English
// system, a Chinese account name): each says so in one box that names the folder, and ends
// without making anything there.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "SchemeTextIds.h"
#include "UiTexts.h"
#include "service_e2e_support.h"

namespace {

// 张伟 -- spelled by code page 936, not by 1252.
const std::wstring kAccount = L"\u5f20\u4f1f";

std::wstring Wide(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                      wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  std::string out(wide.size() * 3, '\0');
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

bool Spellable(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        nullptr, 0, nullptr, &usedDefault);
  return !usedDefault;
}

// The program's message box, or the window that shows it runs on: the editor's main dialog,
// the service's hidden window.
struct Found {
  DWORD process;
  HWND box = nullptr;
  HWND running = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<Found*>(context);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != found->process) return TRUE;
  wchar_t name[32] = {};
  ::GetClassNameW(window, name, 32);
  const std::wstring kind = name;
  if (kind == L"#32770" && ::IsWindowVisible(window) && ::GetDlgItem(window, 0xFFFF)) {
    found->box = window;
    return FALSE;
  }
  // The main dialog by its scheme list; a box still being built has its text not yet.
  if ((kind == L"#32770" && ::GetDlgItem(window, 1002)) || kind == L"TavrelService") {
    found->running = window;
  }
  return TRUE;
}

std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Spellable(kAccount)) GTEST_SKIP() << "this code page spells " << ::GetACP();
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"tavrel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              kAccount + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring dist = Wide(e2e::ProgramDir()) + L"..\\dist\\";
    for (const wchar_t* file : {L"TavrelService.exe", L"TavrelLib.dll", L"TavrelSetup.exe"}) {
      ASSERT_TRUE(::CopyFileW((dist + file).c_str(), (folder_ + file).c_str(), FALSE)) << file;
    }
  }
  void TearDown() override {
    if (folder_.empty()) return;
    for (const wchar_t* file : {L"TavrelService.exe", L"TavrelLib.dll", L"TavrelSetup.exe"}) {
      ::DeleteFileW((folder_ + file).c_str());
    }
    ::RemoveDirectoryW(folder_.c_str());
  }

  // The folder's entries besides the three programs.
  std::vector<std::wstring> Strays() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder_ + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L".." && name != L"TavrelService.exe" &&
          name != L"TavrelLib.dll" && name != L"TavrelSetup.exe") {
        names.push_back(name);
      }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
  }

  std::wstring folder_;
};

// The name that captions a program's boxes, from its table in the language in force.
std::wstring ProgramName(const char* program) {
  const std::string path = e2e::ProgramDir() + "..\\dist\\" + program;
  const HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  std::wstring name = module ? LoadUiText(module, IDS_PROGRAM_NAME) : std::wstring();
  if (module) ::FreeLibrary(module);
  EXPECT_FALSE(name.empty()) << program;
  return name;
}

TEST_F(ProgramFolder, EachProgramNamesTheFolderItCannotWorkFromAndEnds) {
  struct Case {
    const wchar_t* program;
    std::wstring caption;  // the program's own name, as its table holds it
  };
  for (const Case& c : {Case{L"TavrelService.exe", L"Tavrel"},
                        Case{L"TavrelSetup.exe", ProgramName("TavrelSetup.exe")}}) {
    SCOPED_TRACE(Utf8(c.program));
    const std::wstring program = folder_ + c.program;
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, folder_.c_str(), &si, &pi));
    ::CloseHandle(pi.hThread);
    struct Ended {
      HANDLE process;
      ~Ended() {
        ::TerminateProcess(process, 0);
        ::CloseHandle(process);
      }
    } ended{pi.hProcess};
    // Until the box is up, the program runs on without one, or it has ended.
    Found found{pi.dwProcessId};
    while (!found.box && !found.running && ::WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
      ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_TRUE(found.box) << (found.running ? "no box, the program goes on" : "it ended, silent");
    EXPECT_EQ(WindowText(found.box), c.caption);
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(found.box, 0xFFFF, text, 1024);
    EXPECT_NE(std::wstring(text).find(folder_), std::wstring::npos) << Utf8(text);
    ::PostMessageW(found.box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(Strays().empty()) << "no Schemes folder made under a '?' path";
  }
}

}  // namespace
