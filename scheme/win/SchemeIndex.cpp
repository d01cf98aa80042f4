#include "SchemeIndex.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CanonicalPath.h"
#include "FileError.h"
#include "FileReplace.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "UiMessageBox.h"
#include "WinHandle.h"

namespace {

bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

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

// What a scheme file tells the index: readable, and if so the check of its whole bytes and
// its application path. The whole file is read, as the editor reads it, so that a copy cut
// short or a file of text never takes a program's record from a good scheme.
struct SchemeFileState {
  bool readable = false;
  SchemeCheck check;
  std::string applicationPath;
};

SchemeFileState ReadSchemeFileState(const std::string& path, std::vector<std::uint8_t>& buffer) {
  SchemeFileState state;
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return state;
  LARGE_INTEGER size{};
  // A scheme file is at most a few megabytes; one past 2 GB is no scheme the encoder writes.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) {
    return state;
  }
  buffer.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t total = 0;
  while (total < buffer.size()) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.data() + total, static_cast<DWORD>(buffer.size() - total),
                  &read, nullptr)) {
      return state;
    }
    if (read == 0) break;  // shorter than its size said: judged as it is
    total += read;
  }
  const SchemeImage image(buffer.data(), total);
  state.readable = true;
  state.check = CheckSchemeImage(image);
  state.applicationPath = image.ApplicationPath();
  return state;
}

}  // namespace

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

void CanonicalizeSchemeIndex(std::vector<IndexRecord>& records,
                             std::vector<ResolvedProgram>* resolved) {
  if (resolved) resolved->clear();
  // A scheme that names its program by a subst drive, a mapped drive or a short (8.3) name
  // would never match: the system reports a program's path on its real volume, in long form.
  // A share gone offline or an empty removable drive must not hold up the service's start: each
  // path gets a time limit, and is kept as written when it takes longer.
  std::vector<std::size_t> which;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view app = FieldText(records[i].applicationPath);
    // Rooted paths only: a relative one would be looked up from whatever folder is current.
    const bool rooted = (app.size() >= 3 && app[1] == ':' && app[2] == '\\') ||
                        app.rfind("\\\\", 0) == 0;
    if (!rooted || ApplicationPathForm(app, IsAnsiLeadByte) != IndexMatch::kFullPath) continue;
    which.push_back(i);
    paths.emplace_back(app);
  }
  if (paths.empty()) return;
  const std::vector<std::string> canonical = CanonicalFilePaths(paths, kCanonicalPathLimitMs);
  bool changed = false;
  for (std::size_t k = 0; k < which.size(); ++k) {
    if (canonical[k].empty() || CompareIndexText(canonical[k], paths[k]) == 0) continue;
    if (!SetField(records[which[k]].applicationPath, canonical[k])) continue;
    changed = true;
    if (resolved) resolved->push_back({paths[k], canonical[k]});
  }
  if (changed) SortIndexRecords(records);
}

void WarningBoxReporter::Report(IndexFailure failure, const std::string&, unsigned long) {
  // An index that cannot be replaced is one that cannot be opened for writing.
  const bool open = failure == IndexFailure::Create || failure == IndexFailure::Replace;
  const std::wstring text = SchemeText(open ? IDS_INDEX_OPEN_ERROR : IDS_INDEX_WRITE_ERROR);
  UiMessageBox(GetActiveWindow(), text.c_str(), SchemeText(IDS_PROGRAM_NAME).c_str(),
               MB_OK | MB_ICONERROR);
}

void FileErrorReporter::Report(IndexFailure failure, const std::string& path,
                               unsigned long systemError) {
  const char* operation = failure == IndexFailure::Create    ? "create"
                          : failure == IndexFailure::Replace ? "replace"
                                                             : "write";
  throw FileError(operation, path, systemError);
}

std::vector<IndexRecord> ReadSchemeRecords(const FolderPath& folder) {
  std::vector<std::string> names;
  folder.List("*.kbs", names);

  std::vector<IndexRecord> records;
  records.reserve(names.size());
  std::vector<std::uint8_t> buffer;
  for (const std::string& name : names) {
    const std::string schemePath = folder.Join(name);
    IndexRecord record{};
    // A scheme file whose full path does not fit the record's field is left out of the index:
    // a cut path would name another file, or none, and the scheme could never be found.
    if (!SetField(record.schemePath, schemePath)) continue;
    const SchemeFileState state = ReadSchemeFileState(schemePath, buffer);
    // A file that does not read whole is left out: its header may still name a program, whose
    // good scheme it would then hide, and none of its mappings would act.
    if (state.readable && !state.check.Whole()) continue;
    // A file that cannot be opened or read keeps the empty application path, which no
    // look-up matches; so does a path too long for the field.
    if (state.readable) SetField(record.applicationPath, state.applicationPath);
    records.push_back(record);
  }
  return records;
}

void RebuildSchemeIndex(const FolderPath& folder, IndexFailureReporter& reporter) {
  std::vector<ResolvedProgram> resolved;
  RebuildSchemeIndex(folder, reporter, resolved);
}

bool RebuildSchemeIndexIfMoved(const FolderPath& folder, IndexFailureReporter& reporter,
                               std::vector<ResolvedProgram>& resolved) {
  if (resolved.empty()) return false;
  std::vector<std::string> paths;
  for (const ResolvedProgram& program : resolved) paths.push_back(program.written);
  const std::vector<std::string> now = CanonicalFilePaths(paths, kCanonicalPathLimitMs);
  bool moved = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Out of reach is no move: the index keeps the last form known.
    if (!now[i].empty() && CompareIndexText(now[i], resolved[i].resolved) != 0) moved = true;
  }
  if (moved) RebuildSchemeIndex(folder, reporter, resolved);
  return moved;
}

void RebuildSchemeIndex(const FolderPath& folder, IndexFailureReporter& reporter,
                        std::vector<ResolvedProgram>& resolved) {
  resolved.clear();
  std::vector<IndexRecord> records = ReadSchemeRecords(folder);

  const std::string indexPath = folder.Join(kSchemeIndexName);
  if (records.empty()) {
    folder.Delete(kSchemeIndexName);
    return;
  }
  SortIndexRecords(records);
  ExpandSchemeIndex(records);
  CanonicalizeSchemeIndex(records, &resolved);

  // The finished index goes into a temporary file beside the old one, which it then replaces
  // in one step: a reader in another program finds the old index or the new one, never a file
  // held shut or half written, and the new file's last-write time tells the keyboard side that
  // the index changed. Any failed step leaves the old index as it was.
  const std::string dir = folder.Path().empty() ? std::string(".") : folder.Path();
  char tempName[MAX_PATH] = {};
  DWORD error = 0;
  if (!GetTempFileNameA(dir.c_str(), "lst", 0, tempName)) {
    error = GetLastError();
    tempName[0] = '\0';
  }
  TempFileGuard temp(tempName);
  bool written = false;
  {
    UniqueFile file(temp.Path().empty()
                        ? INVALID_HANDLE_VALUE
                        : CreateFileA(temp.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) reporter.Report(IndexFailure::Create, indexPath, error ? error : GetLastError());
    const auto n = static_cast<std::uint32_t>(records.size());
    const std::uint8_t count[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 24)};
    bool ok = static_cast<bool>(file);
    if (!WriteAll(file, count, sizeof count, error)) {
      ok = false;
      reporter.Report(IndexFailure::WriteCount, indexPath, error);
    }
    if (!WriteAll(file, records.data(), records.size() * kIndexRecordSize, error)) {
      ok = false;
      reporter.Report(IndexFailure::WriteRecords, indexPath, error);
    }
    // Closing can be the moment a network share reports that the data did not arrive.
    if (ok && !CloseHandle(file.Release())) {
      ok = false;
      reporter.Report(IndexFailure::WriteRecords, indexPath, GetLastError());
    }
    written = ok;
  }
  if (!written) return;
  if (!ReplaceReadFileRetrying(temp.Path(), indexPath, error)) {
    reporter.Report(IndexFailure::Replace, indexPath, error);
    return;
  }
  temp.Keep();
}

void ExpandSchemeIndex(std::span<IndexRecord> records) {
  bool changed = false;
  for (IndexRecord& record : records) {
    if (ExpandApplicationPath(record.applicationPath, ReadEnvironment)) changed = true;
  }
  if (changed) SortIndexRecords(records);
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
    // Delete sharing lets a rebuild replace the index meanwhile; this handle keeps reading the
    // old file, whose size no writer can change while it is held without write sharing.
    UniqueFile file(CreateFileA(indexPath.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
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
