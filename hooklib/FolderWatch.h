// Notices changes in the scheme folder without anything on the key path but a memory read.
// Win32; used in the process that runs the hooks.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

// A thread that waits for the system's change notifications of one folder (files created,
// renamed, deleted or written) and raises a flag that the keyboard side takes.
class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Stops any watch first. False when the folder cannot be watched; nothing runs then.
  bool Start(const std::string& folder);
  // Ends the thread and waits for it. Never from the library's entry point.
  void Stop();
  bool Running() const { return thread_ != nullptr; }
  // True once for each burst of changes since the last call. A memory read.
  bool TakeChange() { return changed_.load(std::memory_order_relaxed) && changed_.exchange(false); }

 private:
  static DWORD WINAPI Run(void* self);

  HANDLE notification_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<bool> changed_{false};
};
