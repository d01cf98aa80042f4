// Shared helpers of the tracking tests: a private temporary folder, scheme files, index bytes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "FolderPath.h"
#include "SchemeFormat.h"
#include "SchemeIndex.h"
#include "SchemeIndexFormat.h"
#include "remove_tree.h"

namespace tracking {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    path_ = std::string(temp) + "tavrel-tracking-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++serial) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() { test_files::RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scheme file without mappings, written by the project's encoder.
inline void WriteScheme(const std::string& path, const std::string& applicationPath) {
  const auto bytes = EncodeSchemeBytes(applicationPath, {});
  ASSERT_FALSE(bytes.empty()) << applicationPath;
  WriteBytes(path, bytes);
}

struct Entry {
  std::string application;
  std::string scheme;
  friend bool operator==(const Entry&, const Entry&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.application << " -> " << e.scheme << "}";
}

// The records of an index file, in file order; the file must have the size its count gives.
inline std::vector<Entry> ReadIndex(const std::string& path) {
  const auto bytes = ReadBytes(path);
  std::vector<Entry> entries;
  const std::int32_t n = IndexRecordCount(bytes.data(), bytes.size());
  EXPECT_GE(n, 1) << path;
  if (n < 1) return entries;
  EXPECT_EQ(bytes.size(), kIndexCountSize + static_cast<std::size_t>(n) * kIndexRecordSize);
  for (std::int32_t i = 0; i < n; ++i) {
    const char* record =
        reinterpret_cast<const char*>(bytes.data() + kIndexCountSize + i * kIndexRecordSize);
    entries.push_back(
        {std::string(FieldText(record)), std::string(FieldText(record + kIndexFieldSize))});
  }
  return entries;
}

inline std::vector<std::uint8_t> IndexBytes(const std::vector<Entry>& entries) {
  std::vector<IndexRecord> records;
  for (const Entry& e : entries) {
    IndexRecord r{};
    SetField(r.applicationPath, e.application);
    SetField(r.schemePath, e.scheme);
    records.push_back(r);
  }
  return EncodeIndex(records);
}

// Records every failure; runs an action on each (the test's way to change the world mid-way).
class RecordingReporter : public IndexFailureReporter {
 public:
  std::vector<std::pair<IndexFailure, std::string>> reports;
  std::function<void()> onReport;
  void Report(IndexFailure failure, const std::string& path, unsigned long) override {
    reports.emplace_back(failure, path);
    if (onReport) onReport();
  }
};

// Holds a file open with no sharing: nobody else can open, replace or delete it meanwhile.
class FileLock {
 public:
  explicit FileLock(const std::string& path, DWORD disposition = OPEN_EXISTING)
      : h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return h_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

inline FolderPath Folder(const std::string& path) {
  FolderPath folder;
  folder.SetPath(path);
  return folder;
}

inline std::string Environment(const char* name) {
  char value[MAX_PATH] = "";
  GetEnvironmentVariableA(name, value, MAX_PATH);
  return value;
}

// The folder of the running test program, with its closing backslash.
inline std::string OwnFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1);
}

inline std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Waits for a started process to end, ends it after timeoutMs, and closes its handles; answers
// its exit code (-1 when it did not end in time).
inline int FinishProcess(PROCESS_INFORMATION& pi, DWORD timeoutMs) {
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 99);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// TavrelLib.dll as the service runs it: a copy in folder (whose "Schemes" folder is then the
// scheme folder, and whose path goes into the block), its hooks started. The shell hook in other
// programs hands each activated window to it, and its loader thread publishes or withdraws.
// Stopped and unloaded at the end.
class ServiceLibrary {
 public:
  explicit ServiceLibrary(const std::string& folder) {
    const std::string copy = folder + "TavrelLib.dll";
    if (!CopyFileA(FullPath(OwnFolder() + "..\\dist\\TavrelLib.dll").c_str(), copy.c_str(),
                   FALSE)) {
      return;
    }
    lib_ = LoadLibraryA(copy.c_str());
    if (lib_ == nullptr) return;
    start_ = Export<void (*)()>("StartHook");
    end_ = Export<void (*)()>("EndHook");
    status_ = Export<int (*)()>("GetHookStatus");
    if (start_ && end_ && status_) start_();
  }
  ~ServiceLibrary() {
    if (end_) end_();
    if (lib_) FreeLibrary(lib_);
  }
  ServiceLibrary(const ServiceLibrary&) = delete;
  ServiceLibrary& operator=(const ServiceLibrary&) = delete;
  bool Running() const { return status_ != nullptr && status_() == 1; }

 private:
  template <class F>
  F Export(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib_, name)));
  }
  HMODULE lib_ = nullptr;
  void (*start_)() = nullptr;
  void (*end_)() = nullptr;
  int (*status_)() = nullptr;
};

// Runs tracking_probe.exe (a copy at exe) with the library at dll and the shell codes (words
// apart), in the folder cwd; keeps its window until settled() answers true, at most waitMs
// after its calls (the look-up comes after the call), and answers its exit code.
inline int RunHeldProbe(const std::string& exe, const std::string& dll, const std::string& codes,
                        const std::string& cwd, const std::function<bool()>& settled,
                        DWORD waitMs = 5000) {
  static int serial = 0;
  const std::string hold = "TavrelTrackingHold-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++serial);
  HANDLE called = CreateEventA(nullptr, TRUE, FALSE, (hold + "-called").c_str());
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, (hold + "-done").c_str());
  std::string commandLine = "\"" + exe + "\" --hold " + hold + " \"" + dll + "\" " + codes;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  int code = -2;
  if (called && done &&
      CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     cwd.c_str(), &si, &pi)) {
    const HANDLE waits[] = {called, pi.hProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0) {
      const DWORD start = GetTickCount();
      while (!settled() && GetTickCount() - start < waitMs) Sleep(10);
    }
    SetEvent(done);
    code = FinishProcess(pi, 30000);
  }
  if (called) CloseHandle(called);
  if (done) CloseHandle(done);
  return code;
}

}  // namespace tracking
