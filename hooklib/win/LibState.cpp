#include "LibState.h"

#include <new>
#include <utility>
#include <vector>

#include "SchemeIndex.h"

namespace {

// The state lives in static storage but is built at process attach, not by a static
// constructor: nothing runs in a host process before the loader calls the entry point, and
// the set-up and release order is written out in one place.
alignas(LibState) unsigned char g_storage[sizeof(LibState)];
LibState* g_lib = nullptr;
// The programs the service's last rebuild resolved to another form; made by the first rebuild,
// so that host processes, which never rebuild, build nothing.
std::vector<ResolvedProgram>* g_resolved = nullptr;

}  // namespace

void SharedBlock::Open() {
  Close();
  UniqueKernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                static_cast<DWORD>(kSharedStateSize),
                                                kSharedStateName));
  if (!mapping) return;
  // Without a view the mapping is let go at once: the library then holds nothing of the block.
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return;
  mapping_ = std::move(mapping);
  view_ = std::move(view);
}

void SharedBlock::Close() {
  view_.Reset();
  mapping_.Reset();
}

LibState& Lib() {
  return *g_lib;
}

void LoadLibState(HINSTANCE instance) {
  if (g_lib != nullptr) return;
  g_lib = new (g_storage) LibState;
  // Only the block: the library loads into every program the shell hook enters, where it does
  // no file work (the scheme folder may be on a slow share). The scheme folder is the service's,
  // set by StartHook; every look-up runs there.
  g_lib->block.Open();
  g_lib->instance = instance;
}

void UnloadLibState() {
  delete g_resolved;
  g_resolved = nullptr;
  if (g_lib == nullptr) return;
  g_lib->~LibState();
  g_lib = nullptr;
}

void RebuildSchemeIndex() {
  // Runs inside an exported call: no exception may leave the library. Running out of memory
  // leaves the old index as it was.
  try {
    WarningBoxReporter reporter;
    if (g_resolved == nullptr) g_resolved = new std::vector<ResolvedProgram>();
    RebuildSchemeIndex(Lib().schemeFolder, reporter, *g_resolved);
  } catch (...) {
  }
}

void RebuildSchemeIndexIfMoved() {
  if (g_resolved == nullptr || Lib().schemeFolder.Path().empty()) return;
  try {
    WarningBoxReporter reporter;
    RebuildSchemeIndexIfMoved(Lib().schemeFolder, reporter, *g_resolved);
  } catch (...) {
  }
}

bool FindSchemeForApplication(const char* applicationPath, char (&schemePath)[kIndexFieldSize],
                              IndexMatch* match) {
  // Without a scheme folder the name "Schemes.lst" would be taken relative to the host
  // program's current folder, where an unrelated file could stand.
  if (Lib().schemeFolder.Path().empty()) return false;
  return FindSchemeForApplication(Lib().schemeFolder, applicationPath, schemePath, match);
}
