// A folder path that ends in a backslash, with the file operations done inside it. Win32.
#pragma once

#include <string>
#include <vector>

// SetPath: a path beginning with '.' stands for the program's first command-line argument; a
// path that names no folder is cut after its last backslash (two-byte characters respected),
// a folder gets a trailing backslash. With the create flag a missing folder is made first.
class FolderPath {
 public:
  explicit FolderPath(bool createIfMissing = false) : create_(createIfMissing) {}

  bool SetPath(const std::string& path);
  bool SubFolder(const std::string& name);
  std::string Join(const std::string& name) const { return path_ + name; }
  bool Exists(const std::string& name) const;
  bool Delete(const std::string& name) const;
  int List(const std::string& pattern, std::vector<std::string>& names) const;

  const std::string& Path() const { return path_; }
  void Clear() { path_.clear(); }

 private:
  std::string path_;
  bool create_ = false;
};

// The running program's own file path (GetModuleFileNameA); empty on failure. Unlike argv[0]
// it is a full path however the program was started.
std::string ModuleFileName();
// The folder of ModuleFileName(), with a trailing backslash.
std::string ModuleFolder();
