// The keyboard hook: connects the translator to the system, on threads of the library's own.
//
// Windows calls a low-level hook on the thread that installed it, under a time limit: a hook
// that overruns it lets the key through unmapped, and after repeated overruns Windows removes
// the hook without a word. A scheme folder on a network share, a cloud-synced folder or a
// sleeping disk can make one read take seconds. So the hook thread does nothing but run
// KeyboardProc and pump its messages, and never touches a file; the loader thread runs the
// activation step (the program's path, the index), looks at the index's stamp and reads the
// active scheme, and hands each image over by an atomic swap.
//
// There is no way to ask whether an HHOOK is still installed, and a busy machine or a resume is
// enough to make the hook overrun its limit once. So a third thread, the watchdog, hears of keyboard input by raw input, apart from
// the hook, and compares it with the time stamp of the last event the hook saw (one store in
// KeyboardProc). Input unseen for about a second makes the hook thread put in a new hook (see
// HookWatchdog.h for the decision).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "AppTracking.h"
#include "HookControl.h"
#include "HookWatchdog.h"
#include "KeyTranslator.h"
#include "KeyboardHook.h"
#include "LibState.h"
#include "SchemeCopy.h"
#include "SchemeLoader.h"

namespace {

// The key state of the hook thread for one event. A press asks for three modifiers, a replay
// for more, and under Wine each GetKeyState is a call into the window server. The first key is
// asked with GetKeyState, which also brings the thread's key state up to date with the
// keyboard (Wine does this only for a single key: GetKeyboardState alone misses the modifiers
// the user holds while another program has the focus); the rest of that same state then comes
// in one GetKeyboardState. It is kept until something can change it: a synthesized event
// (which comes back through the hook at once and updates the state), or the next event.
class KeyStateCache {
 public:
  bool IsDown(std::uint16_t vk) {
    if (read_ && vk <= 0xFF) return (state_[vk] & 0x80) != 0;
    const bool down = GetKeyState(vk) < 0;
    read_ = GetKeyboardState(state_) != FALSE;
    return down;
  }
  void Forget() { read_ = false; }

 private:
  BYTE state_[256] = {};
  bool read_ = false;
};

// The time stamp of the last event the hook saw, or of the hook's installation.
std::atomic<std::uint32_t> g_hookStamp{0};
// The hook could not be installed again: the keyboard hook is off until the next start.
std::atomic<bool> g_hookLost{false};

// Thread messages of the hook thread.
constexpr UINT kHookReinstall = WM_APP + 0x31;
constexpr UINT kHookResync = WM_APP + 0x32;
constexpr UINT kHookDrop = WM_APP + 0x33;  // test seam: unhook, tell nobody
constexpr UINT kHookHang = WM_APP + 0x34;  // test seam: stop answering for lParam ms
// Posted to the watchdog's window.
constexpr UINT kWatchReinstalled = WM_APP + 0x41;  // wParam: the new hook is in place
constexpr UINT kWatchProbe = WM_APP + 0x42;

// The event the watchdog sends to learn whether the hook still hears keys: an unassigned key
// marked "TAVP", swallowed by the hook. Should the hook be gone, the application in front gets
// a key that no program uses.
constexpr std::uintptr_t kProbeMark = 0x54415650;
constexpr WORD kProbeVk = 0xE8;

// The service window of this process. A second copy of the service has a window of the same
// class, and the first such window in the z-order may be that one: this copy's replays would
// then show in the other copy's icon, and a copy that ends in the middle of a replay would
// leave the other's icon in the replay picture.
HWND OwnServiceWindow() {
  const DWORD self = GetCurrentProcessId();
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, "TavrelService", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == self) return window;
  }
  return nullptr;
}

// What the hook side and the loader thread share. It lives while either holds it: a stop does
// not wait for a loader that hangs in a read; that loader ends when the read returns.
struct LoaderLink {
  std::atomic<long> refs{2};
  CRITICAL_SECTION lock;  // the mailbox only, held for a few stores, never across file work
  LoadRequest mailbox;
  std::uint32_t mailboxNumber = 0;
  bool hasRequest = false;
  HANDLE wake = nullptr;      // auto-reset: a request is waiting, or stop
  HANDLE answered = nullptr;  // auto-reset: answeredNumber moved (one waiter, the hook thread)
  std::atomic<std::uint32_t> answeredNumber{0};
  std::atomic<SchemeSnapshot*> ready{nullptr};  // made, not yet taken by the hook thread
  std::atomic<bool> stop{false};
  HMODULE module = nullptr;  // the loader thread's reference to this library

  LoaderLink() { InitializeCriticalSection(&lock); }
  ~LoaderLink() {
    delete ready.load();
    if (wake) CloseHandle(wake);
    if (answered) CloseHandle(answered);
    DeleteCriticalSection(&lock);
  }
  LoaderLink(const LoaderLink&) = delete;
  LoaderLink& operator=(const LoaderLink&) = delete;
};

void Release(LoaderLink* link) {
  if (link->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete link;
}

class WinLoaderPort final : public LoaderPort {
 public:
  bool RunActivationStep(std::uintptr_t window, bool lookUpAgain) override {
    return ::RunActivationStep(reinterpret_cast<HWND>(window), lookUpAgain);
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
};

DWORD WINAPI LoaderMain(void* parameter) {
  auto* link = static_cast<LoaderLink*>(parameter);
  const HMODULE module = link->module;
  {
    WinLoaderPort port;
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

constinit KeyStateCache g_keyState;

class WinKeyPort final : public KeyPort {
 public:
  bool IsKeyDown(std::uint16_t vk) override { return g_keyState.IsDown(vk); }

  std::size_t SendKeys(const KeyEvent* events, std::size_t count) override {
    if (count == 0) return 0;
    inputs_.assign(count, INPUT{});
    // The scan code a key has in the layout of the window in front, which may differ from the
    // layout of this thread.
    const HKL layout =
        GetKeyboardLayout(GetWindowThreadProcessId(reinterpret_cast<HWND>(foreground_), nullptr));
    for (std::size_t i = 0; i < count; ++i) {
      INPUT& input = inputs_[i];
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = events[i].vk;
      input.ki.wScan = static_cast<WORD>(MapVirtualKeyExA(events[i].vk, MAPVK_VK_TO_VSC, layout));
      input.ki.dwFlags = (events[i].release ? KEYEVENTF_KEYUP : 0) |
                         (events[i].extended ? KEYEVENTF_EXTENDEDKEY : 0);
      input.ki.dwExtraInfo = events[i].mark;
    }
    const UINT inserted = SendInput(static_cast<UINT>(count), inputs_.data(), sizeof(INPUT));
    g_keyState.Forget();
    return inserted;
  }

  void ReportReplayCut(std::size_t inserted, std::size_t total) override {
    // The service writes it to its log, on its own thread: this one never touches a file.
    if (HWND window = OwnServiceWindow()) {
      PostMessageA(window, kReplayCut, static_cast<WPARAM>(inserted), static_cast<LPARAM>(total));
    }
  }

  void Notify(std::uint32_t message) override {
    // Looked up for every notification: the service window may come and go. Posted, not sent:
    // the service's handler changes the tray icon, a synchronous call into Explorer, and the
    // hook must never wait on another thread. Posted messages keep their order, so the icon
    // still switches 1025 then 1026.
    if (HWND window = OwnServiceWindow()) PostMessageA(window, message, 0, 0);
  }

  std::int32_t SchemeGeneration() override { return Lib().block.State().Generation(); }

  std::uintptr_t ForegroundWindow() override {
    foreground_ = reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
    return foreground_;
  }

  std::uint32_t Request(const LoadRequest& request) override {
    const std::uint32_t number = ++next_;
    if (link_ == nullptr) return number;
    EnterCriticalSection(&link_->lock);
    LoadRequest& box = link_->mailbox;
    if (request.activate) {
      box.activate = true;
      box.window = request.window;
    }
    box.lookUpAgain = box.lookUpAgain || request.lookUpAgain;
    box.checkIndex = box.checkIndex || request.checkIndex;
    link_->mailboxNumber = number;
    link_->hasRequest = true;
    LeaveCriticalSection(&link_->lock);
    SetEvent(link_->wake);
    return number;
  }

  bool AwaitAnswer(std::uint32_t number, std::uint32_t waitMs) override {
    if (link_ == nullptr) return false;
    const DWORD start = GetTickCount();
    for (;;) {
      if (static_cast<std::int32_t>(link_->answeredNumber.load(std::memory_order_acquire) -
                                    number) >= 0) {
        return true;
      }
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= waitMs) return false;
      WaitForSingleObject(link_->answered, waitMs - elapsed);
    }
  }

  std::unique_ptr<SchemeSnapshot> TakeSnapshot() override {
    if (link_ == nullptr) return nullptr;
    return std::unique_ptr<SchemeSnapshot>(
        link_->ready.exchange(nullptr, std::memory_order_acq_rel));
  }

  // At most one index stamp request per quarter second while the same window stays in front:
  // a save made meanwhile is in force soon after, and typing costs one tick read.
  bool TimeToCheckIndex() override {
    const DWORD now = GetTickCount();
    if (now - lastIndexCheck_ < kIndexCheckIntervalMs) return false;
    lastIndexCheck_ = now;
    return true;
  }

  // Set by the service thread only while no hook thread runs.
  void SetLink(LoaderLink* link) { link_ = link; }

 private:
  static constexpr DWORD kIndexCheckIntervalMs = 250;
  DWORD lastIndexCheck_ = 0;
  std::uintptr_t foreground_ = 0;
  std::uint32_t next_ = 0;  // request numbers rise across starts
  LoaderLink* link_ = nullptr;
  std::vector<INPUT> inputs_;
};

// The port and the translator, made at the first start, not at load: nothing runs in a host
// process that only has the library loaded for the shell hook. Their state outlives a stop.
struct KeyboardSide {
  WinKeyPort port;
  KeyTranslator translator{port};
};
alignas(KeyboardSide) unsigned char g_sideStorage[sizeof(KeyboardSide)];
KeyboardSide* g_side = nullptr;

KeyboardSide& Side() {
  if (g_side == nullptr) g_side = new (g_sideStorage) KeyboardSide;
  return *g_side;
}

// Written by the hook thread, read only on it.
HHOOK g_installedHook = nullptr;

// Owned by the service thread (StartHook, EndHook).
LoaderLink* g_link = nullptr;
HANDLE g_hookThread = nullptr;
DWORD g_hookThreadId = 0;
HANDLE g_watchThread = nullptr;
DWORD g_watchThreadId = 0;
// Set by the watchdog thread before StartKeyboardHook returns, cleared after it ended.
std::atomic<HWND> g_watchWindow{nullptr};
// The test seam (TAVREL_HOOK_TEST_SEAM set in the environment at the start).
bool g_seam = false;

HHOOK InstallHook() {
  const HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardProc, Lib().instance, 0);
  g_hookStamp.store(GetTickCount(), std::memory_order_relaxed);
  return hook;
}

// The modifier keys as the keyboard holds them now, whatever the hook saw.
void ResyncFromKeyboard() {
  ModifierKeysDown down = 0;
  for (int slot = 0; slot < 6; ++slot) {
    if (GetAsyncKeyState(VK_LSHIFT + slot) < 0) down |= static_cast<ModifierKeysDown>(1u << slot);
  }
  g_keyState.Forget();
  Side().translator.Resync(down);
}

// A thread message of the hook thread; false to end its loop.
bool OnHookThreadMessage(const MSG& msg) {
  switch (msg.message) {
    case kHookReinstall: {
      // The old hook is gone or hung: taken off whatever it answers, so that two hooks never
      // replay one chord.
      UnhookWindowsHookEx(g_installedHook);
      g_installedHook = InstallHook();
      if (g_installedHook != nullptr) ResyncFromKeyboard();
      if (const HWND watch = g_watchWindow.load()) {
        PostMessageA(watch, kWatchReinstalled, g_installedHook != nullptr, 0);
      }
      if (g_installedHook == nullptr) {
        g_hookLost.store(true, std::memory_order_release);
        return false;
      }
      return true;
    }
    case kHookResync:
      ResyncFromKeyboard();
      return true;
    case kHookDrop:
      if (g_seam) UnhookWindowsHookEx(g_installedHook);
      return true;
    case kHookHang:
      if (g_seam) Sleep(static_cast<DWORD>(msg.lParam));
      return true;
    default:
      return true;
  }
}

// The shell hook posts each activated window here, from whichever program was activated; on
// this thread the translator starts the window's activation step on the loader at once.
LRESULT CALLBACK ActivationReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kActivationMessage) {
    if (g_side != nullptr) {
      try {
        g_side->translator.NoteActivation(static_cast<std::uintptr_t>(wParam));
      } catch (...) {
        // Nothing on this path is known to throw; the next key looks at the window itself.
      }
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A message-only window, which the shell hook finds by its class. Without it (no memory for a
// window) activations are still followed, by the next key's look at the window in front.
HWND CreateActivationReceiver() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ActivationReceiverProc;
  wc.hInstance = Lib().instance;
  wc.lpszClassName = kActivationWindowClass;
  RegisterClassA(&wc);  // may be registered already: a start after a hook thread that hung
  const HWND receiver = CreateWindowExA(0, kActivationWindowClass, nullptr, 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, Lib().instance, nullptr);
  // Programs of lower integrity (a sandboxed browser) are activated too. The message carries
  // only a window handle, which the loader resolves itself.
  if (receiver != nullptr) {
    ChangeWindowMessageFilterEx(receiver, kActivationMessage, MSGFLT_ALLOW, nullptr);
  }
  return receiver;
}

struct HookStart {
  HANDLE ready;
  HMODULE module;  // the hook thread's reference to this library
  HHOOK hook;
};

DWORD WINAPI HookMain(void* parameter) {
  auto* start = static_cast<HookStart*>(parameter);
  const HMODULE module = start->module;
  // The thread's message queue exists before the hook does, so a stop posted at once is kept.
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  // The keys of the whole desktop wait on this thread: it is ahead of ordinary work.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const HHOOK hook = InstallHook();
  g_installedHook = hook;
  // In place before StartHook returns, so that no activation reported after it is lost.
  const HWND receiver = hook != nullptr ? CreateActivationReceiver() : nullptr;
  start->hook = hook;
  SetEvent(start->ready);  // start belongs to StartKeyboardHook: not touched after this
  if (hook != nullptr) {
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr) {
        if (!OnHookThreadMessage(msg)) break;
        continue;
      }
      DispatchMessageA(&msg);
    }
    if (receiver != nullptr) DestroyWindow(receiver);
    // A class a library registered outlives the library: a later copy at another address
    // would find this one's window procedure.
    UnregisterClassA(kActivationWindowClass, Lib().instance);
    if (g_installedHook) UnhookWindowsHookEx(g_installedHook);
    g_installedHook = nullptr;
  }
  FreeLibraryAndExitThread(module, 0);
}

// The watchdog's thread: a message-only window that hears every keyboard event by raw input,
// wherever the focus is. While keys come, it lets them queue up and looks at them in one go at
// most every kHookCheckEveryMs; idle, it sleeps until the next key.
constexpr char kWatchClass[] = "TavrelHookWatch";
std::atomic<unsigned long> g_watchWakeUps{0};
UINT g_seamMessage = 0;

struct WatchStart {
  HANDLE ready;
  HMODULE module;
  DWORD hookThreadId;
};

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_seamMessage && g_seamMessage != 0 && g_seam) {
    // 1: drop the hook as Windows does; 2: hang the hook thread for lParam ms; 3: the number
    // of the watchdog's wake-ups so far.
    switch (wParam) {
      case 1:
        PostThreadMessageA(g_hookThreadId, kHookDrop, 0, 0);
        return 1;
      case 2:
        PostThreadMessageA(g_hookThreadId, kHookHang, 0, lParam);
        return 1;
      case 3:
        return static_cast<LRESULT>(g_watchWakeUps.load(std::memory_order_relaxed));

      default:
        return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Sends the probe; true when the system took both events.
bool SendProbe() {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = kProbeVk;
    inputs[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
    inputs[i].ki.dwExtraInfo = kProbeMark;
  }
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

DWORD WINAPI WatchMain(void* parameter) {
  auto* start = static_cast<WatchStart*>(parameter);
  const HMODULE module = start->module;
  const DWORD hookThread = start->hookThreadId;
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = Lib().instance;
  wc.lpszClassName = kWatchClass;
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, kWatchClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, Lib().instance, nullptr);
  bool hearing = false;
  if (window != nullptr) {
    RAWINPUTDEVICE keyboard = {};
    keyboard.usUsagePage = 0x01;  // generic desktop
    keyboard.usUsage = 0x06;      // keyboard
    keyboard.dwFlags = RIDEV_INPUTSINK;
    keyboard.hwndTarget = window;
    hearing = RegisterRawInputDevices(&keyboard, 1, sizeof keyboard) != FALSE;
  }
  g_watchWindow = window;
  SetEvent(start->ready);  // start is not touched after this

  HookWatchdog dog;
  DWORD waitMs = INFINITE;
  bool quit = window == nullptr;
  while (!quit) {
    // Raw input wakes the thread only while it waits for the first key; otherwise keys queue
    // up until the next look.
    const DWORD mask = QS_POSTMESSAGE | QS_SENDMESSAGE | (waitMs == INFINITE ? QS_RAWINPUT : 0);
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, mask, MWMO_INPUTAVAILABLE);
    g_watchWakeUps.fetch_add(1, std::memory_order_relaxed);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      if (msg.message == WM_INPUT) {
        dog.OnInput(static_cast<std::uint32_t>(msg.time));
        DefWindowProcA(msg.hwnd, msg.message, msg.wParam, msg.lParam);  // frees the input
        continue;
      }
      if (msg.hwnd == window && msg.message == kWatchReinstalled) {
        dog.OnReinstalled(GetTickCount());
        if (HWND service = OwnServiceWindow()) {
          if (msg.wParam) {
            PostMessageA(service, kHookRestored, dog.UnseenMs(), dog.QuietBeforeMs());
          } else {
            PostMessageA(service, kHookLost, 0, 0);
          }
        }
        continue;
      }
      if (msg.hwnd == window && msg.message == kWatchProbe) {
        const DWORD sent = GetTickCount();
        if (SendProbe()) dog.OnInput(sent);
        continue;
      }
      DispatchMessageA(&msg);
    }
    if (quit) break;
    const HookWatchdog::Step step =
        dog.Check(GetTickCount(), g_hookStamp.load(std::memory_order_relaxed));
    if (step.reinstall) PostThreadMessageA(hookThread, kHookReinstall, 0, 0);
    waitMs = step.waitMs == HookWatchdog::kUntilInput ? INFINITE : step.waitMs;
  }
  if (hearing) {
    RAWINPUTDEVICE keyboard = {};
    keyboard.usUsagePage = 0x01;
    keyboard.usUsage = 0x06;
    keyboard.dwFlags = RIDEV_REMOVE;
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
  }
  if (window) DestroyWindow(window);
  UnregisterClassA(kWatchClass, Lib().instance);
  FreeLibraryAndExitThread(module, 0);
}

HMODULE ReferenceThisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(&ReferenceThisLibrary), &module);
  return module;
}

void StopLoader() {
  if (g_link == nullptr) return;
  g_link->stop.store(true, std::memory_order_release);
  SetEvent(g_link->wake);
  Side().port.SetLink(nullptr);
  Release(g_link);
  g_link = nullptr;
}

bool StartLoader() {
  auto* link = new (std::nothrow) LoaderLink;
  if (link == nullptr) return false;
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
    return false;
  }
  CloseHandle(thread);  // never waited for: see LoaderLink
  g_link = link;
  Side().port.SetLink(link);
  return true;
}

}  // namespace

void ForgetForegroundWindow() {
  Side().translator.ForgetForeground();
}

namespace {

// Without the watchdog the hook works as before; it only is not watched.
void StartWatchdog() {
  if (g_seamMessage == 0) g_seamMessage = RegisterWindowMessageA("TavrelHookTestSeam");
  WatchStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), ReferenceThisLibrary(),
                   g_hookThreadId};
  if (start.ready != nullptr && start.module != nullptr) {
    g_watchThread = CreateThread(nullptr, 0, WatchMain, &start, 0, &g_watchThreadId);
  }
  if (g_watchThread == nullptr) {
    if (start.module) FreeLibrary(start.module);
  } else {
    const HANDLE waits[] = {start.ready, g_watchThread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  if (start.ready) CloseHandle(start.ready);
}

void StopWatchdog() {
  if (g_watchThread == nullptr) return;
  PostThreadMessageA(g_watchThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(g_watchThread, 5000);
  CloseHandle(g_watchThread);
  g_watchThread = nullptr;
  g_watchWindow = nullptr;
}

}  // namespace

HHOOK StartKeyboardHook() {
  if (g_hookThread != nullptr) return nullptr;
  if (!StartLoader()) return nullptr;
  g_hookLost.store(false, std::memory_order_relaxed);
  g_seam = GetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", nullptr, 0) > 0;
  HookStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), ReferenceThisLibrary(), nullptr};
  if (start.ready != nullptr && start.module != nullptr) {
    g_hookThread = CreateThread(nullptr, 0, HookMain, &start, 0, &g_hookThreadId);
  }
  if (g_hookThread == nullptr) {
    if (start.module) FreeLibrary(start.module);
    if (start.ready) CloseHandle(start.ready);
    StopLoader();
    return nullptr;
  }
  // The hook is in place (or failed) once the thread says so; a thread that died first ends
  // the wait too.
  const HANDLE waits[] = {start.ready, g_hookThread};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  CloseHandle(start.ready);
  if (start.hook == nullptr) {
    WaitForSingleObject(g_hookThread, INFINITE);
    CloseHandle(g_hookThread);
    g_hookThread = nullptr;
    StopLoader();
  } else {
    StartWatchdog();
  }
  return start.hook;
}

bool KeyboardHookLost() {
  return g_hookLost.load(std::memory_order_acquire);
}

void ResyncKeyboardHook() {
  if (g_hookThread == nullptr) return;
  PostThreadMessageA(g_hookThreadId, kHookResync, 0, 0);
  if (const HWND watch = g_watchWindow.load()) PostMessageA(watch, kWatchProbe, 0, 0);
}

void EndKeyboardHook() {
  StopWatchdog();
  if (g_hookThread == nullptr) return;
  // The thread removes its hook itself and ends; it never waits on a file, so this is quick.
  PostThreadMessageA(g_hookThreadId, WM_QUIT, 0, 0);
  const bool ended = WaitForSingleObject(g_hookThread, 5000) == WAIT_OBJECT_0;
  CloseHandle(g_hookThread);
  g_hookThread = nullptr;
  // A hook thread that did not end may still read the link: then it is left to it.
  if (ended) {
    StopLoader();
  } else if (g_link != nullptr) {
    g_link->stop.store(true, std::memory_order_release);
    SetEvent(g_link->wake);
    g_link = nullptr;
  }
}

void ReleaseKeyboardSide() {
  if (g_side == nullptr || g_hookThread != nullptr) return;
  g_side->~KeyboardSide();
  g_side = nullptr;
}

extern "C" LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam != 0 && g_side != nullptr) {
    try {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      g_hookStamp.store(event->time, std::memory_order_relaxed);  // the watchdog's one sign
      if ((event->flags & LLKHF_INJECTED) && event->dwExtraInfo == kProbeMark) return 1;
      g_keyState.Forget();
      if (g_side->translator.HandleEvent(event->vkCode, event->flags, event->dwExtraInfo)) {
#ifndef NDEBUG
        // Debug builds only: a kernel call per replay, and Windows asks programs to keep
        // debugger output to a minimum.
        OutputDebugStringA("OH, SHIT!!\n");
#endif
        return 1;
      }
    } catch (...) {
      // Nothing on this path is known to throw; should anything, the event passes unchanged.
    }
  }
  return CallNextHookEx(g_installedHook, code, wParam, lParam);
}
