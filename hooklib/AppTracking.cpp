#include "AppTracking.h"

#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <cstring>

#include "Activation.h"
#include "LibState.h"
#include "TavrelLib.h"
#include "WinHandle.h"

namespace {

static_assert(sizeof(MODULEENTRY32::szExePath) == kSharedFieldSize);

// Copies a path that must be terminated inside its field and not empty.
bool CopyPath(const char* source, char (&path)[kSharedFieldSize]) {
  const void* end = std::memchr(source, 0, kSharedFieldSize);
  if (end == nullptr || end == source) return false;
  std::memcpy(path, source, static_cast<const char*>(end) - source + 1);
  return true;
}

bool LookUpScheme(const char* executable, char (&schemePath)[kSharedFieldSize], void*) {
  return FindSchemeForApplication(executable, schemePath);
}

}  // namespace

bool ExecutableFromSnapshot(DWORD processId, char (&path)[kSharedFieldSize]) {
  UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
  if (!snapshot) return false;
  MODULEENTRY32 entry{};
  entry.dwSize = sizeof entry;
  if (!Module32First(snapshot.Get(), &entry)) return false;
  return CopyPath(entry.szExePath, path);
}

bool ExecutableFromImageName(DWORD processId, char (&path)[kSharedFieldSize]) {
  UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  char name[kSharedFieldSize];
  DWORD size = sizeof name;
  if (!QueryFullProcessImageNameA(process.Get(), 0, name, &size) || size == 0 ||
      size >= sizeof name)
    return false;
  name[size] = '\0';
  return CopyPath(name, path);
}

bool ResolveExecutable(DWORD processId, char (&path)[kSharedFieldSize]) {
  // The image name is one call with the least access right, which works for elevated processes
  // too; the module snapshot walks the process's module list and takes the loader lock, and
  // runs inside a host process or the keyboard hook. It is the fallback; both name the same file.
  return ExecutableFromImageName(processId, path) || ExecutableFromSnapshot(processId, path);
}

void RunActivationStep(HWND window, bool lookUpAgain) noexcept {
  try {
    LibState& lib = Lib();
    SharedState state = lib.block.State();
    if (!state.HasBlock()) return;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char executable[kSharedFieldSize];
    const bool known = ResolveExecutable(processId, executable);
    if (ApplyActivation(state, known ? executable : nullptr, LookUpScheme, nullptr, lookUpAgain) ==
        ActivationResult::Withdrawn) {
      // Matters where the keyboard side holds the scheme (the service); harmless elsewhere.
      lib.activeScheme.Close();
    }
  } catch (...) {
    // A hook must not let anything out into its host; the block keeps what it had.
  }
}

extern "C" LRESULT CALLBACK ShellProc(int code, WPARAM wParam, LPARAM lParam) {
  // Windows reports many activations (a full-screen window's, for one) with the high bit set.
  if (code == HSHELL_WINDOWACTIVATED || code == HSHELL_RUDEAPPACTIVATED) {
    RunActivationStep(reinterpret_cast<HWND>(wParam));
  }
  // Every code goes on to the next hook: other programs' shell hooks stop receiving their
  // notifications otherwise.
  return CallNextHookEx(Lib().shellHook, code, wParam, lParam);
}
