#include "FolderPath.h"

#include <windows.h>
// windows.h first: dbghelp.h and shlwapi.h build on its types.
#include <dbghelp.h>
#include <shlwapi.h>

#include "PathText.h"
#include "WinHandle.h"

namespace {

bool IsAnsiLeadByte(unsigned char byte) {
  return ::IsDBCSLeadByte(byte) != FALSE;
}

bool IsFolder(const std::string& path) {
  return ::PathIsDirectoryA(path.c_str()) != FALSE;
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
  if (create_ && !IsFolder(path_)) ::MakeSureDirectoryPathExists(path_.c_str());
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
  return ::PathFileExistsA(Join(name).c_str()) != FALSE;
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
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(entry.cFileName);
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
