#include "SchemeIndex.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "FileError.h"
#include "SchemeFormat.h"
#include "WinHandle.h"

namespace {

// Writes all bytes, in as few calls as the system allows; a short write is a failure.
bool WriteAll(const UniqueFile& file, const void* data, std::size_t size, DWORD& error) {
  if (!file) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file.Get(), p, chunk, &written, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

// The application path of a scheme file, from its first bytes alone: what a mapped view of
// the whole file would give (same access and sharing, same bounded reading of the field), at
// less than half the system calls per file. Empty when the file cannot be opened or read.
std::string ReadApplicationPath(const std::string& path) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::uint8_t head[kSchemeCountOffset];
  DWORD total = 0;
  while (total < sizeof head) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), head + total, sizeof head - total, &read, nullptr) || read == 0)
      break;
    total += read;
  }
  return SchemeImage(head, total).ApplicationPath();
}

bool ReadEnvironment(const std::string& name, std::string& value) {
  char buffer[kIndexFieldSize];
  SetLastError(0);
  const DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  if (n == 0) {
    // Zero is also the length of a variable that is defined but empty.
    if (GetLastError() != 0) return false;
    value.clear();
    return true;
  }
  if (n < sizeof buffer) {
    value.assign(buffer, n);
    return true;
  }
  // Too long for the field in any case; its true length lets the expansion refuse it.
  value.assign(n, '\0');
  const DWORD m = GetEnvironmentVariableA(name.c_str(), value.data(), n);
  if (m == 0 || m >= n) return false;
  value.resize(m);
  return true;
}

}  // namespace

void WarningBoxReporter::Report(IndexFailure failure, const std::string&, unsigned long) {
  const char* text = failure == IndexFailure::Create ? "file open error!" : "file write error!";
  MessageBoxA(GetActiveWindow(), text, "warning", MB_OK | MB_ICONWARNING);
}

void FileErrorReporter::Report(IndexFailure failure, const std::string& path,
                               unsigned long systemError) {
  throw FileError(failure == IndexFailure::Create ? "create" : "write", path, systemError);
}

void RebuildSchemeIndex(const FolderPath& folder, IndexFailureReporter& reporter) {
  std::vector<std::string> names;
  folder.List("*.kbs", names);

  std::vector<IndexRecord> records;
  records.reserve(names.size());
  for (const std::string& name : names) {
    const std::string schemePath = folder.Join(name);
    IndexRecord record{};
    // A scheme file whose full path does not fit the record's field is left out of the index:
    // a cut path would name another file, or none, and the scheme could never be found.
    if (!SetField(record.schemePath, schemePath)) continue;
    // A file that cannot be opened or read keeps the empty application path, which no
    // look-up matches; so does a path too long for the field (a damaged file).
    SetField(record.applicationPath, ReadApplicationPath(schemePath));
    records.push_back(record);
  }

  const std::string indexPath = folder.Join(kSchemeIndexName);
  if (records.empty()) {
    folder.Delete(kSchemeIndexName);
    return;
  }
  SortIndexRecords(records);

  {
    UniqueFile file(CreateFileA(indexPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) reporter.Report(IndexFailure::Create, indexPath, GetLastError());
    const auto n = static_cast<std::uint32_t>(records.size());
    const std::uint8_t count[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 24)};
    DWORD error = 0;
    if (!WriteAll(file, count, sizeof count, error)) {
      reporter.Report(IndexFailure::WriteCount, indexPath, error);
    }
    if (!WriteAll(file, records.data(), records.size() * kIndexRecordSize, error)) {
      reporter.Report(IndexFailure::WriteRecords, indexPath, error);
    }
  }
  records.clear();
  records.shrink_to_fit();
  ExpandSchemeIndex(folder);
}

void ExpandSchemeIndex(const FolderPath& folder) {
  const std::string indexPath = folder.Join(kSchemeIndexName);
  UniqueFile file(CreateFileA(indexPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  UniqueKernelHandle mapping(
      CreateFileMappingA(file.Get(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
  if (!mapping) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return;
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return;
  if (ExpandIndexImage(static_cast<std::uint8_t*>(const_cast<void*>(view.Get())),
                       static_cast<std::size_t>(size.QuadPart), ReadEnvironment)) {
    FlushViewOfFile(view.Get(), 0);
  }
}

bool FindSchemeForApplication(const FolderPath& folder, const char* applicationPath,
                              char (&schemePath)[kIndexFieldSize], IndexMatch* match) {
  if (match) *match = IndexMatch::kNone;
  // Runs inside host processes and the keyboard hook: no mapped view, whose failed page-in on a
  // network share or removable drive that went away would raise an exception in the host. Each
  // record compared is read where it lies; any error answers not found.
  try {
    if (applicationPath == nullptr) return false;
    const std::string indexPath = folder.Join(kSchemeIndexName);
    UniqueFile file(CreateFileA(indexPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // While the file is held with read sharing only, no writer can change its size.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return false;
    // A seek, then a read: the handle is this look-up's own, so its file pointer is too. Wine
    // takes a read with its offset in an OVERLAPPED of a synchronous handle through the server,
    // about 30 us against 2 for the two calls, and a look-up makes a dozen reads per search;
    // Windows does either in kernel calls of a microsecond.
    const IndexReadAt readAt = [](void* context, std::uint64_t offset, void* out, std::size_t n) {
      const HANDLE handle = static_cast<HANDLE>(context);
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(offset);
      if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) return false;
      DWORD read = 0;
      return ReadFile(handle, out, static_cast<DWORD>(n), &read, nullptr) && read == n;
    };
    // The file name of a path in the ANSI code page ends at its last backslash that is not the
    // second byte of a double-byte character.
    const LeadBytePredicate isLeadByte = [](unsigned char c) { return IsDBCSLeadByte(c) != FALSE; };
    IndexMatch found = IndexMatch::kNone;
    if (!FindInIndex(static_cast<std::uint64_t>(size.QuadPart), readAt, file.Get(),
                     applicationPath, schemePath, &found, isLeadByte)) {
      return false;
    }
    // The service, the editor and the scheme tool beside the scheme folder keep the keys as
    // typed: the editor's hot-key fields must see the chords a scheme for every program maps.
    // A scheme by their full path or name still acts.
    if (found == IndexMatch::kEveryProgram &&
        IsBesideSchemeFolder(applicationPath, folder.Path(), isLeadByte)) {
      return false;
    }
    if (match) *match = found;
    return true;
  } catch (...) {
    return false;
  }
}
