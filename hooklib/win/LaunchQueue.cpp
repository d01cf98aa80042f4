// The launches that the hook thread hands the service: a few commands waiting, copied out of
// the scheme image (which the hook thread may free at its next key). Win32.
//
// The hook thread puts a launch in and posts kLaunchWaiting to the service window; the service
// thread takes every launch waiting and starts each on a thread of its own. The message carries
// nothing: the queue is this process's memory, filled only by its own hook thread, so a message
// that another program posts to the window finds nothing to start.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HookControl.h"
#include "HookThreads.h"
#include "KeyEvents.h"
#include "MappingText.h"

namespace keyhook {
namespace {

struct Launch {
  int verb;
  std::wstring command;
};

// Held for a copy of at most kMaxCommandLength units, by the hook thread or the service thread.
SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<Launch>* g_waiting = nullptr;
int g_dropped = 0;  // launches not queued since the service last took one

// More waiting than this means the service is not taking them (it hangs in a box of its own,
// say): further ones are dropped rather than started all at once later.
constexpr std::size_t kMaxWaiting = 8;

}  // namespace

bool PushLaunch(const ChordTargets& launch) {
  if (launch.count <= 0) return false;
  bool taken = false;
  AcquireSRWLockExclusive(&g_lock);
  try {
    if (g_waiting == nullptr) g_waiting = new std::vector<Launch>;
    if (g_waiting->size() < kMaxWaiting) {
      Launch item{static_cast<int>(UnpackChord(launch.At(0)).vk), {}};
      item.command.reserve(static_cast<std::size_t>(launch.count - 1));
      for (std::int32_t i = 1; i < launch.count; ++i) {
        item.command += static_cast<wchar_t>(UnpackChord(launch.At(i)).vk);
      }
      g_waiting->push_back(std::move(item));
      taken = true;
    }
  } catch (...) {
    // No memory for the copy: counted like a full queue.
  }
  if (!taken) ++g_dropped;
  ReleaseSRWLockExclusive(&g_lock);
  return taken;
}

void ReleaseLaunches() {
  AcquireSRWLockExclusive(&g_lock);
  delete g_waiting;
  g_waiting = nullptr;
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace keyhook

int TakeLaunch(int* verb, wchar_t* command, int capacity) {
  if (verb == nullptr || command == nullptr || capacity <= 0) return 0;
  int answer = 0;
  AcquireSRWLockExclusive(&keyhook::g_lock);
  if (keyhook::g_dropped > 0) {
    --keyhook::g_dropped;
    answer = -1;
  } else if (keyhook::g_waiting != nullptr && !keyhook::g_waiting->empty()) {
    const keyhook::Launch& front = keyhook::g_waiting->front();
    const std::size_t length = front.command.size();
    // One that does not fit the caller's buffer is dropped, not left to block the rest.
    answer = length < static_cast<std::size_t>(capacity) ? 1 : -1;
    if (answer == 1) {
      *verb = front.verb;
      front.command.copy(command, length);
      command[length] = L'\0';
    }
    keyhook::g_waiting->erase(keyhook::g_waiting->begin());
  }
  ReleaseSRWLockExclusive(&keyhook::g_lock);
  return answer;
}
