// The per-process state of TavrelLib: the shared block, the scheme folder, the instance and
// hook handles. Win32.
#pragma once

#include <windows.h>

#include <cstdint>

#include "FolderPath.h"
#include "SchemeIndexFormat.h"
#include "SharedState.h"
#include "WinHandle.h"

// The mapping of the block "TavrelLibSharedData" and its view, or neither.
class SharedBlock {
 public:
  // Creates or opens the block and maps all of it; on any failure holds nothing.
  void Open();
  void Close();
  bool IsMapped() const { return view_.Valid(); }
  // Over the view; a null block when there is none.
  SharedState State() const {
    return SharedState(static_cast<std::uint8_t*>(const_cast<void*>(view_.Get())));
  }

 private:
  // Released view first, then the mapping.
  UniqueKernelHandle mapping_;
  UniqueMappedView view_;
};

// Members are made in the order the library sets them up at load (scheme folder, shared
// block) and so released in the reverse order at unload.
struct LibState {
  FolderPath schemeFolder{false};
  SharedBlock block;
  HINSTANCE instance = nullptr;
  HHOOK keyboardHook = nullptr;  // set and cleared by StartHook and EndHook only
  HHOOK shellHook = nullptr;
};

// Valid between LoadLibState and UnloadLibState (the library's process attach and detach).
LibState& Lib();
// Maps the block; touches no file. The scheme folder stays empty until StartHook. Never throws.
void LoadLibState(HINSTANCE instance);
void UnloadLibState();

// The library's index operations, on its scheme folder; failures of the rebuild are shown in
// "warning" boxes.
void RebuildSchemeIndex();
// Rebuilds the index when a program that the last rebuild resolved (through a junction, a subst
// or mapped drive) now resolves to another form.
void RebuildSchemeIndexIfMoved();
bool FindSchemeForApplication(const char* applicationPath, char (&schemePath)[kIndexFieldSize],
                              IndexMatch* match = nullptr);
