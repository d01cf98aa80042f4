// TavrelScheme.exe: the commands on Windows, through the project's own scheme, index, folder
// and process code. Win32.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "AppWindows.h"
#include "CanonicalPath.h"
#include "CodePageWin.h"
#include "ExecutablePath.h"
#include "FileError.h"
#include "FolderPath.h"
#include "PathText.h"
#include "ProgramSearch.h"
#include "SchemeDocument.h"
#include "SchemeIndex.h"
#include "SchemeTool.h"
#include "ToolWin.h"
#include "UiTexts.h"
#include "WinHandle.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

std::string AnsiToUtf8(const std::string& ansi) {
  std::wstring wide;
  AnsiToWideText(ansi, wide, false);
  return WideToUtf8(wide);
}

// In UTF-16 and then UTF-8, as the output goes: the ANSI form would be the UI language's text
// in the ANSI code page, garbled on the UTF-8 stream of any non-English system.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n && text ? WideToUtf8(std::wstring_view(text, n)) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return (message.empty() ? "system error" : message) + " (error " + std::to_string(error) + ")";
}

// A file error of the scheme code, as the tool's one-line reports name it.
std::string FileErrorText(const FileError& e) {
  return "cannot " + e.Operation() + " " + AnsiToUtf8(e.Path()) + ": " +
         (e.SystemError() ? SystemMessage(e.SystemError()) : e.Reason());
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

// A folder path as FolderPath keeps it. A trailing backslash keeps a missing folder itself
// rather than its parent; a full path keeps a leading "." from naming the program.
FolderPath MakeFolder(const std::string& folder) {
  std::string path = FullPath(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  FolderPath result(false);
  result.SetPath(path);
  return result;
}

// Runs a step of the scheme code, which fails by exception: false with the failure as text.
template <typename Step>
bool Attempt(Step step, std::string& error) {
  try {
    step();
    return true;
  } catch (const FileError& e) {
    error = FileErrorText(e);
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

class WinPlatform final : public ToolPlatform {
 public:
  const char* ProgramName() const override { return "TavrelScheme"; }
  // The narrow command line is in the ANSI code page; messages go out as UTF-8, by the same
  // conversion as the system's texts.
  std::string ShowName(const std::string& name) const override { return AnsiToUtf8(name); }
  bool TakesCodePageOption() const override { return false; }
  // The programs' own choice of language: /lang:, the setting, else Windows' display language.
  UiLanguage UserLanguage() const override { return ProcessUiLanguage().language; }
  const CodePage* OpenCodePage(int, std::string&) override { return &codePage_; }
  LeadBytePredicate LeadBytes() const override { return IsAnsiLeadByte; }

  // The command line is in the ANSI code page already.
  bool ProgramPath(const std::string& argument, const CodePage&, std::string& path,
                   std::string&) override {
    path = argument;
    return true;
  }

  bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      error = SystemMessage(GetLastError());
      return false;
    }
    bytes.clear();
    char buffer[65536];
    while (true) {
      DWORD read = 0;
      if (!::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
        error = SystemMessage(GetLastError());
        return false;
      }
      if (read == 0) return true;
      bytes.append(buffer, read);
    }
  }

  bool Exists(const std::string& path) override {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool IsFolder(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool WriteTextFile(const std::string& path, const std::string& text,
                     std::string& error) override {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                            nullptr) ||
        written != text.size()) {
      error = SystemMessage(GetLastError());
      return false;
    }
    return true;
  }

  // Through the editor's own Save: the encoder into a temporary file that replaces the old one
  // only when complete.
  bool SaveScheme(const std::string& path, const std::string& applicationPath,
                  const std::vector<KeyMapping>& mappings, std::string& error) override {
    const std::string full = FullPath(path);
    const std::size_t slash = FindLastSeparator(full, IsAnsiLeadByte);
    if (slash == std::string::npos || slash + 1 == full.size()) {
      error = "not a file path";
      return false;
    }
    FolderPath folder(false);
    folder.SetPath(full.substr(0, slash + 1));
    Scheme scheme(folder, full.substr(slash + 1));
    scheme.applicationPath = applicationPath;
    scheme.mappings = mappings;
    return Attempt([&] { scheme.Save(); }, error);
  }

  ProgramFound FindProgram(const std::u16string& commandLine) override {
    FoundCommand found;
    const std::wstring line(commandLine.begin(), commandLine.end());
    return FindCommandProgram(line, found) ? ProgramFound::kFound : ProgramFound::kNotFound;
  }

  bool Environment(const std::string& name, std::string& value) override {
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    value.assign(n, '\0');
    const DWORD m = GetEnvironmentVariableA(name.c_str(), value.data(), n);
    if (m >= n) return false;
    value.resize(m);
    return true;
  }

  // As the library makes its scheme folder: the module's folder, then "Schemes".
  std::string DefaultSchemeFolder() override {
    FolderPath folder(false);
    folder.SetPath(ModuleFileName());
    folder.SubFolder("Schemes");
    return folder.Path();
  }
  std::string SchemeFolder(const std::string& given) override {
    return MakeFolder(given).Path();
  }
  std::string FolderFile(const std::string& folder, const std::string& name) override {
    return folder + name;
  }
  std::vector<std::string> ListSchemeFiles(const std::string& folder) override {
    std::vector<std::string> names;
    MakeFolder(folder).List("*.kbs", names);
    return names;
  }

  bool FindScheme(const std::string& folder, const std::string& program,
                  std::string& schemePath, IndexMatch& match) override {
    char found[kIndexFieldSize];
    if (!FindSchemeForApplication(MakeFolder(folder), program.c_str(), found, &match)) return false;
    schemePath = found;
    return true;
  }

  IndexRebuild RebuildIndexOf(const std::string& schemeFile, std::string& index,
                              std::string& error) override {
    const std::string full = FullPath(schemeFile);
    const std::size_t slash = FindLastSeparator(full, IsAnsiLeadByte);
    if (slash == std::string::npos) return IndexRebuild::kNotSchemeFolder;
    const std::string folder = full.substr(0, slash + 1);
    const std::size_t parent = slash == 0 ? std::string::npos
                                          : FindLastSeparator(full.substr(0, slash), IsAnsiLeadByte);
    const std::string name = full.substr(parent == std::string::npos ? 0 : parent + 1,
                                         slash - (parent == std::string::npos ? 0 : parent + 1));
    index = folder + kSchemeIndexName;
    if (lstrcmpiA(name.c_str(), "Schemes") != 0 && !Exists(index)) {
      return IndexRebuild::kNotSchemeFolder;
    }
    // The rebuild's failures come back here instead of the library's warning boxes.
    class Collect : public IndexFailureReporter {
     public:
      void Report(IndexFailure, const std::string& path, unsigned long systemError) override {
        if (message.empty()) message = path + ": " + SystemMessage(systemError);
      }
      std::string message;
    } reporter;
    try {
      RebuildSchemeIndex(MakeFolder(folder), reporter);
    } catch (const std::exception& e) {
      if (reporter.message.empty()) reporter.message = e.what();
    }
    if (reporter.message.empty()) return IndexRebuild::kRebuilt;
    error = reporter.message;
    return IndexRebuild::kFailed;
  }

  bool ListApps(std::vector<App>& apps) override {
    EnumWindows(&WinPlatform::AddWindow, reinterpret_cast<LPARAM>(&apps));
    return true;
  }

  // The editor's rebuild: a failed step ends it with the file error.
  bool RebuildIndex(const std::string& folder, std::string& error) override {
    FileErrorReporter reporter;
    return Attempt([&] { RebuildSchemeIndex(MakeFolder(folder), reporter); }, error);
  }

  bool CanonicalPath(const std::string& path, std::string& canonical) override {
    return CanonicalFilePath(path, canonical);
  }

  bool ThroughLink(const std::string& path) override { return PathThroughLink(path); }

  // VkKeyScanW on the thread's keyboard layout. A dead key types nothing by itself, and the
  // shift states beyond Shift, Ctrl and Alt (Kana, the layout's own) have no chord here.
  bool TypingChord(char32_t character, KeyChord& chord) override {
    if (character > 0xFFFF || (character >= 0xD800 && character <= 0xDFFF)) return false;
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(character));
    if (scan == -1) return false;
    const auto vk = static_cast<std::uint16_t>(scan & 0xFF);
    const unsigned state = (static_cast<unsigned>(scan) >> 8) & 0xFF;
    if (vk == 0 || vk == 0xFF || (state & ~7u) != 0) return false;
    if ((MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x80000000u) != 0) return false;
    chord.vk = vk;
    chord.modifiers = static_cast<ModifierFlags>(((state & 1) ? kModShift : 0) |
                                                 ((state & 2) ? kModCtrl : 0) |
                                                 ((state & 4) ? kModAlt : 0));
    return true;
  }

 private:
  static BOOL CALLBACK AddWindow(HWND window, LPARAM context) {
    if (!IsShownWindow(window)) return TRUE;
    auto& apps = *reinterpret_cast<std::vector<App>*>(context);
    App app;
    wchar_t title[512];
    const int length = GetWindowTextW(window, title, 512);
    if (length > 0) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, title, length, nullptr, 0, nullptr, nullptr);
      if (n > 0) {
        app.title.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, title, length, app.title.data(), n, nullptr, nullptr);
      }
    }
    // As the library resolves the window in front: a packaged application's frame names the
    // application's own program.
    const DWORD processId = WindowProgramProcess(window);
    char executable[kSharedFieldSize];
    if (processId != 0 && ResolveExecutable(processId, executable)) app.executable = executable;
    apps.push_back(std::move(app));
    return TRUE;
  }

  AnsiCodePage codePage_;
};

}  // namespace

std::unique_ptr<ToolPlatform> MakeWinPlatform() { return std::make_unique<WinPlatform>(); }
