#include <windows.h>

#include "SetAsideCopies.h"

int RemoveSetAsideCopies(const std::string& folder) {
  if (folder.empty()) return 0;
  // The pattern only narrows the search: it also matches short names, so every hit is checked
  // against the long name's rule before anything is deleted.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "Tavrel*.old").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        IsSetAsideCopyName(found.cFileName) && DeleteFileA((folder + found.cFileName).c_str()))
      ++removed;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return removed;
}
