// The form in which the system names a program file. Win32.
#pragma once

#include <string>
#include <vector>

// The path of an existing file as the system reports a running program's path: on its real
// volume (the target of a subst drive, the share behind a mapped drive), in long form. False
// when the file cannot be opened (missing, or out of reach): nothing is known beyond the path.
bool CanonicalFilePath(const std::string& path, std::string& canonical);

// True when a folder on the path (below its root) is a reparse point: a junction, a symbolic
// link, a mount point. Without the "No Disk" box.
bool PathThroughLink(const std::string& path);

// The canonical paths of many files, each as CanonicalFilePath gives it (empty where it gives
// none), without stalling the caller: each path is resolved on a thread of its own kind, which
// never raises the system's "No Disk" box for an empty removable drive, and is given limitMs. A
// path that takes longer (a share that went offline may take a minute to fail) is passed over,
// with every later one on the same drive or share.
std::vector<std::string> CanonicalFilePaths(const std::vector<std::string>& paths,
                                            unsigned long limitMs);
// How long the index's rebuild gives each program path.
constexpr unsigned long kCanonicalPathLimitMs = 2000;
