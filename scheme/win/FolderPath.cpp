#include "FolderPath.h"

#include <windows.h>

#include "PathText.h"
#include "WinHandle.h"

namespace {

bool IsAnsiLeadByte(unsigned char byte) {
  return ::IsDBCSLeadByte(byte) != FALSE;
}

// What PathIsDirectoryA and PathFileExistsA answer, without linking shlwapi.dll into every
// process that the hook library is loaded into.
bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// dbghelp.dll's MakeSureDirectoryPathExists: creates every missing folder of path up to its last
// backslash. Only the editor creates folders, so dbghelp.dll is loaded on first use, from the
// system folder by its full name, instead of into every process that loads the hook library.
void MakeFoldersUpToLastBackslash(const std::string& path) {
  using Function = BOOL(WINAPI*)(PCSTR);
  static const Function function = [] {
    char system[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return Function{};
    HMODULE dbghelp = ::LoadLibraryA((std::string(system) + "\\dbghelp.dll").c_str());
    if (!dbghelp) return Function{};
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MakeSureDirectoryPathExists")));
  }();
  if (function) function(path.c_str());
}

// Keeps path up to and including its last separator; empty when it has none.
std::string CutAfterLastSeparator(const std::string& path) {
  const std::size_t last = FindLastSeparator(path, IsAnsiLeadByte);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

}  // namespace

bool FolderPath::SetPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.front() == '.') p = FirstCommandLineArgument(::GetCommandLineA());
  path_ = p;
  if (create_ && !IsFolder(path_)) MakeFoldersUpToLastBackslash(path_);
  if (!IsFolder(path_)) {
    if (path_.empty() || path_.back() != '\\') path_ = CutAfterLastSeparator(path_);
  } else if (path_.back() != '\\') {
    path_ += '\\';
  }
  return !path_.empty();
}

bool FolderPath::SubFolder(const std::string& name) {
  std::string p = path_ + name;
  if (p.empty() || p.back() != '\\') p += '\\';
  return SetPath(p);
}

bool FolderPath::Exists(const std::string& name) const {
  return PathExists(Join(name));
}

bool FolderPath::Delete(const std::string& name) const {
  return ::DeleteFileA(Join(name).c_str()) != FALSE;
}

int FolderPath::List(const std::string& pattern, std::vector<std::string>& names) const {
  names.clear();
  WIN32_FIND_DATAA entry{};
  UniqueFind find(::FindFirstFileA(Join(pattern).c_str(), &entry));
  if (!find) return 0;
  do {
    // The search also answers files whose short alias alone matches (PathText.h).
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        LongNameMatches(entry.cFileName, pattern)) {
      names.emplace_back(entry.cFileName);
    }
  } while (::FindNextFileA(find.Get(), &entry));
  return static_cast<int>(names.size());
}

std::string ModuleFileName() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A full buffer means the name may have been cut: try again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string ModuleFolder() {
  return CutAfterLastSeparator(ModuleFileName());
}
