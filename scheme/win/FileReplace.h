// Writing a file that others read: into a temporary file beside it, which then replaces it in
// one step. Win32.
#pragma once

#include <string>

// Moves `from` over `to`. A virus scanner, an indexer or a reader may hold `to` for a moment:
// the move is tried again over about half a second before it counts as failed. False with the system error of the last attempt.
bool ReplaceFileRetrying(const std::string& from, const std::string& to, unsigned long& error);

// The same for a file that readers in other programs open for a moment each, with delete
// sharing. The system moves a file over another only while nobody has that one open; the move
// keeps the name pointing at a whole file at every moment, so it is tried first, while readers
// come and go. Should they keep the file open, ReplaceFile takes its place: it lets them read
// on in the old file, but the name may be missing for an instant while it works.
bool ReplaceReadFileRetrying(const std::string& from, const std::string& to, unsigned long& error);

// Removes a temporary file unless the write reached its end (Keep).
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};
