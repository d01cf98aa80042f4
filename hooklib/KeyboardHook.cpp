// The keyboard hook: connects the translator to the system.
#include <windows.h>

#include <cstdint>

#include "AppTracking.h"
#include "HookControl.h"
#include "KeyTranslator.h"
#include "KeyboardHook.h"
#include "LibState.h"

namespace {

class WinKeyPort final : public KeyPort {
 public:
  bool IsKeyDown(std::uint16_t vk) override { return GetKeyState(vk) < 0; }

  void SendKey(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark) override {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (release ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = mark;
    SendInput(1, &input, sizeof(INPUT));
  }

  void Notify(std::uint32_t message) override {
    // Looked up for every notification: the service window may come and go. Posted, not sent:
    // the service's handler changes the tray icon, a synchronous call into Explorer, and the
    // hook must never wait on another process (Windows lets the key through unmapped after its
    // hook timeout, and after repeated timeouts removes the hook without a word). Posted
    // messages keep their order, so the icon still switches 1025 then 1026.
    if (HWND window = FindWindowA("TavrelService", nullptr)) PostMessageA(window, message, 0, 0);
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

  bool SchemeFolderChanged() override { return Lib().schemeWatch.TakeChange(); }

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
