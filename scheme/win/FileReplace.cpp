#include "FileReplace.h"

#include <windows.h>

namespace {

constexpr int kReplaceRetries = 10;
constexpr DWORD kReplaceRetryDelayMs = 50;
// After this many refused moves the file counts as kept open, not just opened for a moment.
constexpr int kMovesBeforeReplaceFile = 2;

bool MoveOver(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool IsHeld(unsigned long error) {
  // ReplaceFile names a held file by what it could not do with it.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Whether every program that holds the file lets it be deleted, which ReplaceFile needs: asked
// first, as a refused ReplaceFile may leave a file of its own behind (Wine's does).
bool DeleteShared(const std::string& path) {
  HANDLE probe =
      ::CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

bool ReplaceOver(const std::string& from, const std::string& to) {
  // Wine's ReplaceFile refuses relative paths; Windows takes either.
  const std::string replaced = FullPath(to), replacement = FullPath(from);
  return ::ReplaceFileA(replaced.c_str(), replacement.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                        nullptr) != FALSE;
}

}  // namespace

bool ReplaceFileRetrying(const std::string& from, const std::string& to, unsigned long& error) {
  for (int tries = 0;; ++tries) {
    if (MoveOver(from, to)) return true;
    error = ::GetLastError();
    if (!IsHeld(error) || tries == kReplaceRetries) return false;
    ::Sleep(kReplaceRetryDelayMs);
  }
}

bool ReplaceReadFileRetrying(const std::string& from, const std::string& to,
                             unsigned long& error) {
  for (int tries = 0;; ++tries) {
    if (MoveOver(from, to)) return true;
    error = ::GetLastError();
    if (!IsHeld(error)) return false;
    if (tries >= kMovesBeforeReplaceFile && DeleteShared(to)) {
      if (ReplaceOver(from, to)) return true;
      error = ::GetLastError();
      if (!IsHeld(error)) return false;
    }
    if (tries == kReplaceRetries) return false;
    ::Sleep(kReplaceRetryDelayMs);
  }
}

TempFileGuard::~TempFileGuard() {
  if (!path_.empty()) ::DeleteFileA(path_.c_str());
}
