#include "ExecutablePath.h"

#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <cstring>

#include "SchemeIndexFormat.h"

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

// A program started by a short (8.3) path may be reported so; schemes and the index name
// programs in long form. Only a path with a '~' can hold a short name, so the others cost
// nothing here.
void LongFormInPlace(char (&path)[kSharedFieldSize]) {
  if (std::strchr(path, '~') == nullptr) return;
  char longPath[kSharedFieldSize];
  const DWORD n = GetLongPathNameA(path, longPath, sizeof longPath);
  if (n > 0 && n < sizeof longPath) std::memcpy(path, longPath, n + 1);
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
  // No process (a window handle of 0, a window already gone) is unknown: a snapshot of id 0
  // would name the calling process, some host program or the service itself.
  if (processId == 0) return false;
  // The image name is one call with the least access right, which works for elevated processes
  // too; the module snapshot walks the process's module list and takes the loader lock, and
  // runs inside a host process or the keyboard hook. It is the fallback; both name the same file.
  if (!ExecutableFromImageName(processId, path) && !ExecutableFromSnapshot(processId, path)) {
    return false;
  }
  LongFormInPlace(path);
  return true;
}

namespace {

constexpr char kFrameClass[] = "ApplicationFrameWindow";
constexpr char kFrameHost[] = "ApplicationFrameHost.exe";
constexpr char kCoreWindowClass[] = "Windows.UI.Core.CoreWindow";

bool HasClass(HWND window, const char* name) {
  char found[64];
  const int n = GetClassNameA(window, found, sizeof found);
  return n > 0 && std::strcmp(found, name) == 0;
}

bool IsLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

}  // namespace

DWORD WindowProgramProcess(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0 || !HasClass(window, kFrameClass)) return processId;
  // Only the system's frame host: another program's window of that class is its own program.
  char frameHost[kSharedFieldSize];
  if (!ResolveExecutable(processId, frameHost) ||
      CompareIndexText(ProgramFileName(frameHost, IsLeadByte), kFrameHost) != 0) {
    return processId;
  }
  // The application's own window is a child of the frame in the application's process. A
  // frame without it (an application still starting, or resumed from suspension) is not yet
  // known: the frame host's program would give every packaged application one scheme.
  for (HWND child = FindWindowExA(window, nullptr, kCoreWindowClass, nullptr); child != nullptr;
       child = FindWindowExA(window, child, kCoreWindowClass, nullptr)) {
    DWORD childProcess = 0;
    GetWindowThreadProcessId(child, &childProcess);
    if (childProcess != 0 && childProcess != processId) return childProcess;
  }
  return 0;
}

bool ResolveWindowExecutable(HWND window, char (&path)[kSharedFieldSize]) {
  return ResolveExecutable(WindowProgramProcess(window), path);
}
