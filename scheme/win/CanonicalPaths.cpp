#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "CanonicalPath.h"

namespace {

enum class PathState : unsigned char { kWaiting, kDone, kPassedOver };

// The paths of one call, shared with its worker threads: a worker that overran its limit may
// come back after the call has returned, and then finds its generation gone.
struct Batch {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> paths;
  std::vector<std::string> results;
  std::vector<PathState> states;
  unsigned generation = 0;
};

struct Worker {
  std::shared_ptr<Batch> batch;
  unsigned generation = 0;
  HMODULE module = nullptr;  // held by the thread, so that an overrun one never runs unloaded code
};

void ResolveWaiting(Batch& batch, unsigned generation) {
  for (std::size_t i = 0;; ++i) {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(batch.mutex);
      while (i < batch.paths.size() && batch.states[i] != PathState::kWaiting) ++i;
      if (generation != batch.generation || i >= batch.paths.size()) return;
      path = batch.paths[i];
    }
    std::string canonical;
    if (!CanonicalFilePath(path, canonical)) canonical.clear();
    {
      std::lock_guard<std::mutex> lock(batch.mutex);
      if (generation != batch.generation) return;
      batch.results[i] = std::move(canonical);
      batch.states[i] = PathState::kDone;
    }
    batch.changed.notify_all();
  }
}

DWORD WINAPI WorkerMain(void* param) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<Worker> worker(static_cast<Worker*>(param));
    module = worker->module;
    ResolveWaiting(*worker->batch, worker->generation);
  }
  if (module != nullptr) ::FreeLibraryAndExitThread(module, 0);
  return 0;
}

// The module this code lies in, with a reference of its own; none for the program itself,
// which outlives its threads.
HMODULE HeldModule() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&WorkerMain), &module)) {
    return nullptr;
  }
  if (module == ::GetModuleHandleW(nullptr)) {
    ::FreeLibrary(module);
    return nullptr;
  }
  return module;
}

bool StartWorker(const std::shared_ptr<Batch>& batch, unsigned generation) {
  auto worker = std::make_unique<Worker>();
  worker->batch = batch;
  worker->generation = generation;
  worker->module = HeldModule();
  const HANDLE thread = ::CreateThread(nullptr, 0, WorkerMain, worker.get(), 0, nullptr);
  if (thread == nullptr) {
    if (worker->module != nullptr) ::FreeLibrary(worker->module);
    return false;
  }
  worker.release();
  ::CloseHandle(thread);
  return true;
}

// "X:" or "\\server\share": what goes out of reach as a whole.
std::string RootOf(const std::string& path) {
  if (path.rfind("\\\\", 0) != 0) return path.substr(0, 2);
  std::size_t end = path.find('\\', 2);
  if (end != std::string::npos) end = path.find('\\', end + 1);
  return path.substr(0, end);
}

}  // namespace

std::vector<std::string> CanonicalFilePaths(const std::vector<std::string>& paths,
                                            unsigned long limitMs) {
  auto batch = std::make_shared<Batch>();
  batch->paths = paths;
  batch->results.assign(paths.size(), std::string());
  batch->states.assign(paths.size(), PathState::kWaiting);
  std::unique_lock<std::mutex> lock(batch->mutex);
  bool running = false;
  std::size_t awaited = paths.size();
  std::chrono::steady_clock::time_point deadline;
  for (std::size_t i = 0; i < paths.size();) {
    if (batch->states[i] != PathState::kWaiting) {
      ++i;
      continue;
    }
    if (!running) {
      if (!StartWorker(batch, batch->generation)) break;  // the rest stay as written
      running = true;
    }
    if (i != awaited) {
      awaited = i;
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    }
    if (batch->changed.wait_until(lock, deadline,
                                  [&] { return batch->states[i] != PathState::kWaiting; })) {
      continue;
    }
    // Out of reach: this path's drive or share is passed over, and a new worker goes on.
    const std::string root = RootOf(paths[i]);
    for (std::size_t j = i; j < paths.size(); ++j) {
      if (batch->states[j] == PathState::kWaiting &&
          ::lstrcmpiA(RootOf(paths[j]).c_str(), root.c_str()) == 0) {
        batch->states[j] = PathState::kPassedOver;
      }
    }
    ++batch->generation;
    running = false;
  }
  ++batch->generation;  // a worker still busy gives up when it comes back
  return batch->results;
}
