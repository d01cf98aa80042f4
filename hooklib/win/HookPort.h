// The hook thread's port to the system (HookThread.cpp): the key-state cache, SendInput, the
// messages to the service, the loader's mailbox and the key timer. Included by the hook thread
// alone. Win32.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AppTracking.h"
#include "HookControl.h"
#include "HookThreads.h"
#include "KeyTranslator.h"
#include "LibState.h"

namespace keyhook {

// The key state of the hook thread for one event. A press asks for three modifiers, a replay
// for more, and under Wine each GetKeyState is a call into the window server. The first key is
// asked with GetKeyState, which also brings the thread's key state up to date with the
// keyboard (Wine does this only for a single key: GetKeyboardState alone misses the modifiers
// the user holds while another program has the focus); the rest of that same state then comes
// in one GetKeyboardState. It is kept until something can change it: a synthesized event
// (which comes back through the hook at once and updates the state), or the next event.
class KeyStateCache {
 public:
  bool IsDown(std::uint16_t vk) { return (Read(vk) & 0x80) != 0; }
  // The low bit: a lock key's lock.
  bool IsToggled(std::uint16_t vk) { return (Read(vk) & 0x01) != 0; }
  void Forget() { read_ = false; }

 private:
  BYTE Read(std::uint16_t vk) {
    if (read_ && vk <= 0xFF) return state_[vk];
    const SHORT state = GetKeyState(vk);
    read_ = GetKeyboardState(state_) != FALSE;
    return static_cast<BYTE>((state < 0 ? 0x80 : 0) | (state & 1));
  }

  BYTE state_[256] = {};
  bool read_ = false;
};


// One per translator: a hook thread abandoned while it hung keeps its own, key state and timer
// included, should it wake.
class WinKeyPort final : public KeyPort {
 public:
  bool IsKeyDown(std::uint16_t vk) override { return keyState_.IsDown(vk); }
  bool IsKeyToggled(std::uint16_t vk) override { return keyState_.IsToggled(vk); }
  // Forgotten at each event and after each SendInput, on the hook thread.
  void ForgetKeyState() { keyState_.Forget(); }
  bool CannotHear(std::uintptr_t window) override {
    return link_ != nullptr && window != 0 &&
           link_->unheard.load(std::memory_order_acquire) == window;
  }

  std::size_t SendKeys(const KeyEvent* events, std::size_t count) override {
    if (count == 0) return 0;
    inputs_.assign(count, INPUT{});
    const HKL layout = ForegroundLayout();
    for (std::size_t i = 0; i < count; ++i) {
      INPUT& input = inputs_[i];
      input.type = INPUT_KEYBOARD;
      input.ki.dwExtraInfo = events[i].mark;
      if (events[i].unicode) {
        // A character: no virtual key, the UTF-16 code unit as the scan code.
        input.ki.wScan = events[i].vk;
        input.ki.dwFlags = KEYEVENTF_UNICODE | (events[i].release ? KEYEVENTF_KEYUP : 0);
        continue;
      }
      input.ki.wVk = events[i].vk;
      input.ki.wScan = static_cast<WORD>(MapVirtualKeyExA(events[i].vk, MAPVK_VK_TO_VSC, layout));
      input.ki.dwFlags = (events[i].release ? KEYEVENTF_KEYUP : 0) |
                         (events[i].extended ? KEYEVENTF_EXTENDEDKEY : 0);
      input.ki.dwExtraInfo = events[i].mark;
    }
    const UINT inserted = SendInput(static_cast<UINT>(count), inputs_.data(), sizeof(INPUT));
    keyState_.Forget();
    return inserted;
  }

  void ReportReplayCut(std::size_t inserted, std::size_t total) override {
    // The service writes it to its log, on its own thread: this one never touches a file.
    if (HWND window = OwnServiceWindow()) {
      PostMessageA(window, kReplayCut, static_cast<WPARAM>(inserted), static_cast<LPARAM>(total));
    }
  }

  void HandOverLaunch(const ChordTargets& launch) override {
    // A copy into the service's queue; the service starts the program on a thread of its own.
    // One that cannot be queued is counted there, and the service logs it.
    PushLaunch(launch);
    if (HWND window = OwnServiceWindow()) PostMessageA(window, kLaunchWaiting, 0, 0);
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

  std::uint32_t Now() override { return GetTickCount(); }

  void SetKeyTimer(std::uint32_t dueMs) override {
    // One-shot: killed when it fires. A thread timer's id is the system's choice.
    KillKeyTimer();
    const auto left = static_cast<std::int32_t>(dueMs - GetTickCount());
    const UINT elapse = left > static_cast<std::int32_t>(USER_TIMER_MINIMUM)
                            ? static_cast<UINT>(left)
                            : USER_TIMER_MINIMUM;
    keyTimer_ = SetTimer(nullptr, 0, elapse, nullptr);
  }

  void CancelKeyTimer() override { KillKeyTimer(); }

  // The translator's one timer (a key's tap time), a timer of the hook thread's message loop:
  // its WM_TIMER comes to HookMain's loop as a thread message. 0 when none is set.
  UINT_PTR KeyTimer() const { return keyTimer_; }
  void KillKeyTimer() {
    if (keyTimer_ != 0) KillTimer(nullptr, keyTimer_);
    keyTimer_ = 0;
  }

  // Set by the service thread only while no hook thread runs.
  void SetLink(LoaderLink* link) { link_ = link; }

 private:
  // The layout of the window in front, whose scan codes the events carry (it may differ from
  // this thread's). Asking for it takes calls into the window server under Wine, a good part of
  // a held key's way from the hook to the window: it is asked again after a switch, and at most
  // four times a second while the same window stays in front (its input language may change).
  HKL ForegroundLayout() {
    const DWORD now = GetTickCount();
    if (layoutWindow_ != foreground_ || layout_ == nullptr || now - layoutAsked_ >= 250) {
      layout_ = GetKeyboardLayout(
          GetWindowThreadProcessId(reinterpret_cast<HWND>(foreground_), nullptr));
      layoutWindow_ = foreground_;
      layoutAsked_ = now;
    }
    return layout_;
  }
  std::uintptr_t layoutWindow_ = 0;
  HKL layout_ = nullptr;
  DWORD layoutAsked_ = 0;

  static constexpr DWORD kIndexCheckIntervalMs = 250;
  DWORD lastIndexCheck_ = 0;
  std::uintptr_t foreground_ = 0;
  std::uint32_t next_ = 0;  // request numbers rise across starts
  LoaderLink* link_ = nullptr;
  std::vector<INPUT> inputs_;
  KeyStateCache keyState_;
  UINT_PTR keyTimer_ = 0;
};

}  // namespace keyhook
