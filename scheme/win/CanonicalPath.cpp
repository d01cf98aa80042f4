#include "CanonicalPath.h"

#include <windows.h>

#include "WinHandle.h"

namespace {

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share\x" -> "\\server\share\x".
std::string WithoutLongPrefix(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

namespace {

// An empty floppy, card reader or optical drive in a path would otherwise ask for its disk in a
// box of the system's.
class NoDiskBox {
 public:
  NoDiskBox() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_); }
  ~NoDiskBox() { ::SetThreadErrorMode(old_, nullptr); }
  NoDiskBox(const NoDiskBox&) = delete;
  NoDiskBox& operator=(const NoDiskBox&) = delete;

 private:
  DWORD old_ = 0;
};

}  // namespace

bool CanonicalFilePath(const std::string& path, std::string& canonical) {
  const NoDiskBox noBox;
  // No access right is asked: the name is all that is wanted, and a program file another
  // process runs or writes may be opened so.
  UniqueFile file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  char buffer[MAX_PATH * 2];
  const DWORD n = GetFinalPathNameByHandleA(file.Get(), buffer, sizeof buffer,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n > 0 && n < sizeof buffer) {
    canonical = WithoutLongPrefix(std::string(buffer, n));
    return true;
  }
  // A file system that cannot name the file so (some network redirectors): the long form at
  // least.
  const DWORD m = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  if (m == 0 || m >= sizeof buffer) return false;
  canonical.assign(buffer, m);
  return true;
}

bool PathThroughLink(const std::string& path) {
  const NoDiskBox noBox;
  // Each folder below the root ("C:\a", then "C:\a\b", ...; below "\\server\share" for a
  // share), split at backslashes that are no trail byte of the ANSI code page.
  const bool share = path.rfind("\\\\", 0) == 0;
  int separators = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (::IsDBCSLeadByte(c)) {
      ++i;
      continue;
    }
    if (c != '\\') continue;
    ++separators;
    // "C:\" is the root; so are the four backslashes up to "\\server\share\".
    if (separators < (share ? 5 : 2)) continue;
    const DWORD attributes = ::GetFileAttributesA(path.substr(0, i).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  }
  return false;
}
