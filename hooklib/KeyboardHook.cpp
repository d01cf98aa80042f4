// The keyboard hook: connects the translator to the system.
#include <windows.h>

#include <cstdint>

#include "AppTracking.h"
#include "HookControl.h"
#include "KeyTranslator.h"
#include "KeyboardHook.h"
#include "LibState.h"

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

constinit KeyStateCache g_keyState;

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

class WinKeyPort final : public KeyPort {
 public:
  bool IsKeyDown(std::uint16_t vk) override { return g_keyState.IsDown(vk); }

  void SendKey(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark) override {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (release ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = mark;
    SendInput(1, &input, sizeof(INPUT));
    g_keyState.Forget();
  }

  void Notify(std::uint32_t message) override {
    // Looked up for every notification: the service window may come and go. Posted, not sent:
    // the service's handler changes the tray icon, a synchronous call into Explorer, and the
    // hook must never wait on another process (Windows lets the key through unmapped after its
    // hook timeout, and after repeated timeouts removes the hook without a word). Posted
    // messages keep their order, so the icon still switches 1025 then 1026.
    if (HWND window = OwnServiceWindow()) PostMessageA(window, message, 0, 0);
  }

  std::int32_t SchemeGeneration() override { return Lib().block.State().Generation(); }

  bool OpenActiveScheme() override {
    char path[kSharedFieldSize];
    Lib().block.State().CopySchemePath(path);
    // One read per generation change; a failure leaves it closed, so the previous
    // application's scheme never stays.
    return Lib().activeScheme.Open(path);
  }

  void CloseActiveScheme() override { Lib().activeScheme.Close(); }

  SchemeImage ActiveScheme() override { return Lib().activeScheme.Image(); }

  std::uintptr_t ForegroundWindow() override {
    return reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
  }

  void RunActivationStep(std::uintptr_t window, bool lookUpAgain) override {
    ::RunActivationStep(reinterpret_cast<HWND>(window), lookUpAgain);
  }

  // At most one index stamp read per quarter second while the same window stays in front: a
  // save made meanwhile is in force at the next key after that, and typing costs one tick read.
  bool TimeToCheckIndex() override {
    const DWORD now = GetTickCount();
    if (now - lastIndexCheck_ < kIndexCheckIntervalMs) return false;
    lastIndexCheck_ = now;
    return true;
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

 private:
  static constexpr DWORD kIndexCheckIntervalMs = 250;
  DWORD lastIndexCheck_ = 0;
};

// Both are constant-initialised: nothing runs in a host process at load time.
constinit WinKeyPort g_port;
constinit KeyTranslator g_translator{g_port};

}  // namespace

void ForgetForegroundWindow() {
  g_translator.ForgetForeground();
}

extern "C" LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam != 0) {
    try {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      g_keyState.Forget();
      if (g_translator.HandleEvent(event->vkCode, event->flags, event->dwExtraInfo)) {
        OutputDebugStringA("OH, SHIT!!\n");
        return 1;
      }
    } catch (...) {
      // Nothing on this path is known to throw; should anything, the event passes unchanged.
    }
  }
  return CallNextHookEx(Lib().keyboardHook, code, wParam, lParam);
}
