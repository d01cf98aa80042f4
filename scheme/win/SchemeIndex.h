// The scheme index "Schemes.lst" of a scheme folder: rebuilt from the scheme files, expanded,
// looked up. Win32.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "FolderPath.h"
#include "SchemeIndexFormat.h"

// The steps of a rebuild that can fail.
enum class IndexFailure { Create, WriteCount, WriteRecords, Replace };

// How a rebuild reports a failed step. Returning lets the rebuild go on with its next step;
// throwing ends it there.
class IndexFailureReporter {
 public:
  virtual ~IndexFailureReporter() = default;
  virtual void Report(IndexFailure failure, const std::string& path, unsigned long systemError) = 0;
};

// The library's copy: a "warning" box per failed step ("file open error!" when the index cannot
// be created or replaced, "file write error!"; the texts of scheme/SchemeTexts.rc in the
// process's language), owned by the thread's active window; the rebuild goes on.
class WarningBoxReporter : public IndexFailureReporter {
 public:
  void Report(IndexFailure failure, const std::string& path, unsigned long systemError) override;
};

// The editor's copy: throws FileError ("create", "write" or "replace"), which ends the rebuild.
class FileErrorReporter : public IndexFailureReporter {
 public:
  void Report(IndexFailure failure, const std::string& path, unsigned long systemError) override;
};

// The folder's *.kbs files as index records: each file's path and the application path its
// header holds, in the order the folder lists them, not yet expanded or sorted. A file that
// reads but not whole (CheckSchemeImage) gets no record.
std::vector<IndexRecord> ReadSchemeRecords(const FolderPath& folder);

// Lists the folder's *.kbs files and writes "Schemes.lst" sorted by application path, expanded
// (deletes it when there is no scheme file). The index is written whole into a temporary file
// that then replaces the old one; after a failed step the old index stays as it was.
void RebuildSchemeIndex(const FolderPath& folder, IndexFailureReporter& reporter);

// The environment variable that the index's expansion reads (GetEnvironmentVariableA).
bool ReadEnvironment(const std::string& name, std::string& value);

// Expands the %NAME% application paths of sorted records in memory, and sorts them again when
// any changed.
void ExpandSchemeIndex(std::span<IndexRecord> records);

// The full application paths of records whose program file exists, in the form the system
// names a running program by (its real volume, long form: CanonicalFilePath), where that form
// is another one; sorts again when any changed. Letter case alone is left as the scheme has it.
void CanonicalizeSchemeIndex(std::vector<IndexRecord>& records);

// The scheme file of a program (index comparison, so letter case does not matter): by its full
// path, else by its file name, else the scheme for every other program ("*"), which the
// programs beside the scheme folder never take; match tells which, when given. False when the
// index is missing, unreadable or damaged, or answers none. Never throws; allocates nothing but
// the index path.
bool FindSchemeForApplication(const FolderPath& folder, const char* applicationPath,
                              char (&schemePath)[kIndexFieldSize], IndexMatch* match = nullptr);
