// The scheme index "Schemes.lst" of a scheme folder: rebuilt from the scheme files, expanded,
// looked up. Win32.
#pragma once

#include <string>

#include "FolderPath.h"
#include "SchemeIndexFormat.h"

// The steps of a rebuild that can fail.
enum class IndexFailure { Create, WriteCount, WriteRecords };

// How a rebuild reports a failed step. Returning lets the rebuild go on with its next step;
// throwing ends it there.
class IndexFailureReporter {
 public:
  virtual ~IndexFailureReporter() = default;
  virtual void Report(IndexFailure failure, const std::string& path, unsigned long systemError) = 0;
};

// The library's copy: a "warning" box per failed step ("file open error!", "file write error!"),
// owned by the thread's active window; the rebuild goes on.
class WarningBoxReporter : public IndexFailureReporter {
 public:
  void Report(IndexFailure failure, const std::string& path, unsigned long systemError) override;
};

// The editor's copy: throws FileError ("create" or "write"), which ends the rebuild.
class FileErrorReporter : public IndexFailureReporter {
 public:
  void Report(IndexFailure failure, const std::string& path, unsigned long systemError) override;
};

// Lists the folder's *.kbs files, writes "Schemes.lst" sorted by application path (deletes it
// when there is no scheme file), then expands it.
void RebuildSchemeIndex(const FolderPath& folder, IndexFailureReporter& reporter);

// Expands the %NAME% application paths of the folder's index in place; silent on failure.
void ExpandSchemeIndex(const FolderPath& folder);

// The scheme file of a program (index comparison, so letter case does not matter): by its full
// path, else by its file name, else the scheme for every other program ("*"), which the
// programs beside the scheme folder never take; match tells which, when given. False when the
// index is missing, unreadable or damaged, or answers none. Never throws; allocates nothing but
// the index path.
bool FindSchemeForApplication(const FolderPath& folder, const char* applicationPath,
                              char (&schemePath)[kIndexFieldSize], IndexMatch* match = nullptr);
