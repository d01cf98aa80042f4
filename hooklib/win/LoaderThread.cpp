// The loader thread: every file the keyboard side needs, off the hook thread. Win32.
//
// It runs the activation step of a window that came to the front (the program's path, the
// index), looks at the index's stamp, and reads the active scheme, whose image it hands over by
// an atomic swap (see LoaderLink). It may wait on a disk for as long as the disk takes: a
// scheme folder on a network share, a cloud-synced folder or a sleeping disk can make one read
// take seconds. It never calls into the hook thread, and a stop never waits for it: a loader
// hung in a read ends when the read returns, holding its own reference to the link and to the
// library until then.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "AppTracking.h"
#include "HookThreads.h"
#include "LibState.h"
#include "SchemeCopy.h"
#include "SchemeLoader.h"
#include "WindowIntegrity.h"

namespace keyhook {

LoaderLink::~LoaderLink() {
  delete ready.load();
  if (wake) CloseHandle(wake);
  if (answered) CloseHandle(answered);
  DeleteCriticalSection(&lock);
}

void Release(LoaderLink* link) {
  if (link->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete link;
}

namespace {

class WinLoaderPort final : public LoaderPort {
 public:
  explicit WinLoaderPort(LoaderLink& link) : link_(&link) {}

  bool RunActivationStep(std::uintptr_t window, bool lookUpAgain) override {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    const bool known = ::RunActivationStep(hwnd, lookUpAgain);
    // Asked here, not on the hook thread: opening the process and its token are kernel calls
    // that may take their time on a loaded machine, and the hook thread must never wait. The
    // hook thread reads the answer when it looks at the window in front while keys are held.
    link_->unheard.store(HookCannotHear(hwnd) ? window : 0, std::memory_order_release);
    return known;
  }

  std::uint64_t IndexStamp() override {
    try {
      const FolderPath& folder = Lib().schemeFolder;
      if (folder.Path().empty()) return 0;
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (!GetFileAttributesExA(folder.Join(kSchemeIndexName).c_str(), GetFileExInfoStandard,
                                &data)) {
        return 0;
      }
      return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
             data.ftLastWriteTime.dwLowDateTime;
    } catch (...) {
      return 0;  // no memory for the path: as if the index could not be told
    }
  }

  std::int32_t SchemeGeneration() override { return Lib().block.State().Generation(); }

  bool ReadActiveScheme(std::vector<std::uint8_t>& bytes) override {
    char path[kSharedFieldSize];
    Lib().block.State().CopySchemePath(path);
    SchemeCopy copy;
    if (!copy.Open(path)) return false;
    bytes.assign(copy.Data(), copy.Data() + copy.Size());
    return true;
  }

 private:
  LoaderLink* link_;
};


DWORD WINAPI LoaderMain(void* parameter) {
  auto* link = static_cast<LoaderLink*>(parameter);
  const HMODULE module = link->module;
  {
    WinLoaderPort port(*link);
    SchemeLoader loader(port);
    while (!link->stop.load(std::memory_order_acquire)) {
      WaitForSingleObject(link->wake, INFINITE);
      if (link->stop.load(std::memory_order_acquire)) break;
      EnterCriticalSection(&link->lock);
      const bool has = link->hasRequest;
      const LoadRequest request = link->mailbox;
      const std::uint32_t number = link->mailboxNumber;
      link->hasRequest = false;
      link->mailbox = LoadRequest{};
      LeaveCriticalSection(&link->lock);
      if (!has) continue;
      try {
        if (std::unique_ptr<SchemeSnapshot> made = loader.Run(request)) {
          // An image the hook thread never took is freed here: it never saw it.
          delete link->ready.exchange(made.release(), std::memory_order_acq_rel);
        }
      } catch (...) {
        // Out of memory: the request is answered without an image; keys pass unmapped.
      }
      link->answeredNumber.store(number, std::memory_order_release);
      SetEvent(link->answered);
    }
  }
  Release(link);
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

LoaderLink* StartLoaderThread() {
  auto* link = new (std::nothrow) LoaderLink;
  if (link == nullptr) return nullptr;
  link->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  link->answered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  link->module = ReferenceThisLibrary();
  HANDLE thread = nullptr;
  if (link->wake && link->answered && link->module) {
    thread = CreateThread(nullptr, 0, LoaderMain, link, 0, nullptr);
  }
  if (thread == nullptr) {
    if (link->module) FreeLibrary(link->module);
    delete link;
    return nullptr;
  }
  CloseHandle(thread);  // never waited for: see LoaderLink
  return link;
}

void StopLoaderThread(LoaderLink* link) {
  link->stop.store(true, std::memory_order_release);
  SetEvent(link->wake);
  Release(link);
}

}  // namespace keyhook
