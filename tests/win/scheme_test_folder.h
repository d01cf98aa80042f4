// A fresh folder under %TEMP% for one test, removed with everything in it afterwards.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "remove_tree.h"

class TestFolder {
 public:
  TestFolder() {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    static unsigned counter;
    path_ = std::string(temp) + "tavrel-scheme-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    ::CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TestFolder() { test_files::RemoveTree(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& Path() const { return path_; }  // ends in a backslash
  std::string operator/(const std::string& name) const { return path_ + name; }

  void MakeFolder(const std::string& name) const {
    ::CreateDirectoryA((path_ + name).c_str(), nullptr);
  }
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    HANDLE h = ::CreateFileA((path_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!bytes.empty())
      ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
  }
  std::vector<std::uint8_t> ReadFile(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    HANDLE h = ::CreateFileA((path_ + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    const DWORD size = ::GetFileSize(h, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    if (size) ::ReadFile(h, bytes.data(), size, &read, nullptr);
    bytes.resize(read);
    ::CloseHandle(h);
    return bytes;
  }
  bool IsFile(const std::string& name) const {
    const DWORD a = ::GetFileAttributesA((path_ + name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool IsFolder(const std::string& name) const {
    const DWORD a = ::GetFileAttributesA((path_ + name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  // Every entry of the folder (files and folders), sorted.
  std::vector<std::string> Entries(const std::string& sub = {}) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d{};
    HANDLE h = ::FindFirstFileA((path_ + sub + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string n = d.cFileName;
      if (n != "." && n != "..") names.push_back(n);
    } while (::FindNextFileA(h, &d));
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};
