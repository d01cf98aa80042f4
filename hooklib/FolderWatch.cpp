#include "FolderWatch.h"

FolderWatch::~FolderWatch() {
  // The thread holds a reference to the library, so the library cannot be unloaded while it
  // runs; what is left here at process exit is the system's to take back.
  if (thread_ == nullptr) return;
  SetEvent(stop_);
}

bool FolderWatch::Start(const std::string& folder) {
  Stop();
  notification_ = FindFirstChangeNotificationA(
      folder.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (notification_ == INVALID_HANDLE_VALUE) return false;
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread runs this library's code: it keeps the library loaded until it has ended.
  HMODULE self = nullptr;
  if (stop_ != nullptr && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                             reinterpret_cast<LPCSTR>(&FolderWatch::Run), &self)) {
    // It only waits: a small stack keeps the service's memory as it was.
    thread_ =
        CreateThread(nullptr, 64 * 1024, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread_ == nullptr) FreeLibrary(self);
  }
  if (thread_ == nullptr) {
    Stop();
    return false;
  }
  return true;
}

void FolderWatch::Stop() {
  if (thread_ != nullptr) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (stop_ != nullptr) CloseHandle(stop_);
  stop_ = nullptr;
  if (notification_ != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notification_);
  notification_ = INVALID_HANDLE_VALUE;
  changed_.store(false);
}

DWORD WINAPI FolderWatch::Run(void* param) {
  auto* self = static_cast<FolderWatch*>(param);
  const HANDLE waits[2] = {self->stop_, self->notification_};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    self->changed_.store(true);
    if (!FindNextChangeNotification(self->notification_)) break;
  }
  HMODULE library = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&FolderWatch::Run), &library);
  FreeLibraryAndExitThread(library, 0);
}
