// A launch runs on a thread of its own: finding a program, asking the shell for an address's
// program or a slow disk may take seconds, and neither the service thread (which the tray and
// the hook's messages need) nor the keyboard hook may wait for it. How one is started is
// ProgramStart.cpp's.
#include "ProgramLauncher.h"

#include <memory>
#include <utility>

#include "HookControl.h"
#include "MappingText.h"
#include "ProgramStart.h"

namespace {

SRWLOCK g_failuresLock = SRWLOCK_INIT;
std::vector<LaunchFailure> g_failures;

struct Job {
  int verb;
  std::wstring command;
  HWND window;
};

DWORD WINAPI LaunchThread(void* parameter) {
  std::unique_ptr<Job> job(static_cast<Job*>(parameter));
  std::wstring reason;
  if (StartLaunch(job->verb, job->command, reason)) return 0;
  AcquireSRWLockExclusive(&g_failuresLock);
  g_failures.push_back({job->verb, job->command, reason});
  ReleaseSRWLockExclusive(&g_failuresLock);
  PostMessageW(job->window, kLaunchFailed, 0, 0);
  return 0;
}

}  // namespace

void StartWaitingLaunches(HWND serviceWindow) {
  for (;;) {
    int verb = 0;
    wchar_t command[kMaxCommandLength + 1];
    const int taken = TakeLaunch(&verb, command, static_cast<int>(kMaxCommandLength + 1));
    if (taken == 0) return;
    if (taken < 0) {
      AcquireSRWLockExclusive(&g_failuresLock);
      g_failures.push_back({0, {}, {}});
      ReleaseSRWLockExclusive(&g_failuresLock);
      PostMessageW(serviceWindow, kLaunchFailed, 0, 0);
      continue;
    }
    auto job = std::make_unique<Job>(Job{verb, command, serviceWindow});
    HANDLE thread = CreateThread(nullptr, 0, LaunchThread, job.get(), 0, nullptr);
    if (thread == nullptr) {
      AcquireSRWLockExclusive(&g_failuresLock);
      g_failures.push_back({verb, command, SystemReason(GetLastError())});
      ReleaseSRWLockExclusive(&g_failuresLock);
      PostMessageW(serviceWindow, kLaunchFailed, 0, 0);
      continue;
    }
    job.release();
    CloseHandle(thread);
  }
}

std::vector<LaunchFailure> TakeLaunchFailures() {
  AcquireSRWLockExclusive(&g_failuresLock);
  std::vector<LaunchFailure> failures = std::move(g_failures);
  g_failures.clear();
  ReleaseSRWLockExclusive(&g_failuresLock);
  return failures;
}
