// The translator driven through a fake keyboard that behaves like the system: synthesized events
// come back into the hook at once, marked injected, and update the key state before SendKeys
// returns (as Wine does); generic modifiers act on the left-hand key; a right-hand modifier
// without the extended flag acts on the left-hand key too (as Wine takes it). In queued mode it
// behaves as Windows does instead: SendKeys appends to the input queue that the keyboard feeds,
// which is worked off, through the hook, after the hook returns. The loader runs each request
// at once, unless stalled: then nothing is answered until the test lets it finish.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KeyTranslator.h"
#include "SchemeFormat.h"
#include "SchemeLoader.h"
#include "SharedState.h"

inline constexpr std::uint16_t kB = 'B', kQ = 'Q', kX = 'X', kY = 'Y', kZ = 'Z';
inline constexpr std::uint16_t kF2 = 0x71, kF4 = 0x73, kHome = 0x24, kEnd = 0x23;
inline constexpr std::uint16_t kCapital = 0x14, kEscape = 0x1B, kVkPacket = 0xE7;

struct Sent {
  std::uint16_t vk;  // a UTF-16 code unit for a unicode event
  bool release;
  bool extended = false;
  bool unicode = false;
  friend bool operator==(const Sent&, const Sent&) = default;
};
inline void PrintTo(const Sent& e, std::ostream* os) {
  *os << (e.release ? "Up(" : "Down(") << (e.unicode ? "U+" : "") << std::hex << e.vk << std::dec
      << (e.extended ? ", ext)" : ")");
}
inline Sent Down(std::uint16_t vk, bool extended = false) {
  return {vk, false, extended};
}
inline Sent Up(std::uint16_t vk, bool extended = false) {
  return {vk, true, extended};
}
// The tap of the unused key that keeps a modifier from going down and up alone.
inline const Sent kMaskDown = Down(kVkMenuMask), kMaskUp = Up(kVkMenuMask);

// What the application in front receives.
struct Delivered {
  std::uint16_t vk;
  bool release;
  bool injected;
  ModifierFlags held;  // generic modifier state when it arrived
  std::uint32_t time = 0;  // the fake clock when it arrived
  std::uint16_t unit = 0;  // the character of a VK_PACKET
};

inline std::uint32_t Chord(std::uint16_t vk, ModifierFlags mods = 0) {
  return PackChord({vk, mods});
}

inline bool IsModifierKey(std::uint16_t vk) {
  return (vk >= kVkShift && vk <= kVkMenu) || (vk >= kVkLShift && vk <= kVkRMenu);
}

class FakeKeyboard : public KeyPort, public LoaderPort {
 public:
  FakeKeyboard() { block_.fill(0); }

  // --- the world ---
  void AddSchemeFile(const std::string& path, const std::vector<KeyMapping>& mappings) {
    files_[path] = EncodeSchemeBytes("C:\\app.exe", mappings);
    ASSERT_FALSE(files_[path].empty());
  }
  void Publish(const std::string& schemePath) { state_.Publish("C:\\app.exe", schemePath); }
  void Withdraw() { state_.Withdraw(); }
  // Publishes a scheme file with the given mappings, as the shell hook would.
  void UseScheme(const std::vector<KeyMapping>& mappings) {
    AddSchemeFile("C:\\s.kbs", mappings);
    Publish("C:\\s.kbs");
  }
  // The activation step of a window: publishes its scheme, or withdraws when it has none.
  void AssignWindow(std::uintptr_t window, const std::string& schemePath) {
    windowSchemes_[window] = schemePath;
  }

  // Queued mode: the user lets go of vk while the hook is still at work, before it sends the
  // replay or after (one call: the release cannot land inside it).
  void ReleaseDuringReplay(std::uint16_t vk, bool beforeTheReplay) {
    late_ = true;
    lateVk_ = vk;
    lateBefore_ = beforeTheReplay;
  }

  // The loader answers every request it holds, in order.
  void FinishLoads() {
    while (!requests_.empty()) {
      const std::pair<std::uint32_t, LoadRequest> r = requests_.front();
      requests_.erase(requests_.begin());
      if (std::unique_ptr<SchemeSnapshot> made = loader_.Run(r.second)) ready_ = std::move(made);
      answered_ = r.first;
    }
  }

  // The user pressing or releasing a physical key (left/right-hand codes for modifiers).
  void Press(std::uint16_t vk) { Physical(vk, false); }
  void Release(std::uint16_t vk) { Physical(vk, true); }
  // A physical event with the scan code and time of the system's record; each event without
  // a time of its own comes 10 ms after the one before.
  void PressAt(std::uint16_t vk, std::uint32_t scan, std::uint32_t time) {
    Physical(vk, false, scan, time);
  }
  void ReleaseAt(std::uint16_t vk, std::uint32_t scan, std::uint32_t time) {
    Physical(vk, true, scan, time);
  }
  // Right Alt on a layout with AltGr: Windows' own left Ctrl (scan code 0x21D) first, with the
  // same time, on the press and on the release.
  void AltGr(bool release) {
    const std::uint32_t t = now + 10;
    Physical(kVkLControl, release, kAltGrCtrlScan, t);
    Physical(kVkRMenu, release, 0x38, t);
  }
  // A lock key's lock (Caps Lock) as the user set it elsewhere.
  void SetLock(std::uint16_t vk, bool on) { toggled_[vk & 0xFF] = on; }
  bool LockOn(std::uint16_t vk) const { return toggled_[vk & 0xFF]; }
  void Tap(std::uint16_t vk) {
    Press(vk);
    Release(vk);
  }
  // A key pressed while the hook could not see it (an elevated window or the secure desktop).
  void PressUnseen(std::uint16_t vk) { down_[vk & 0xFF] = true; }
  // The key state not yet up to date with a key the system has not worked off (Windows).
  void KeyStateLags(std::uint16_t vk) { down_[vk & 0xFF] = false; }
  void ReleaseUnseen(std::uint16_t vk) { down_[vk & 0xFF] = false; }
  // A key that reaches the application while the hook is gone: the hook never sees it.
  void PastTheHook(std::uint16_t vk, bool release) {
    down_[vk & 0xFF] = !release;
    Deliver(vk, release, false);
  }
  // The modifier keys as the keyboard holds them, in the translator's bit order.
  ModifierKeysDown RealModifiers() const {
    ModifierKeysDown down = 0;
    for (std::uint16_t vk = kVkLShift; vk <= kVkRMenu; ++vk)
      if (down_[vk]) down |= static_cast<ModifierKeysDown>(1u << (vk - kVkLShift));
    return down;
  }

  // --- the port ---
  bool IsKeyDown(std::uint16_t vk) override {
    keyStateAsks++;
    return Down(vk);
  }
  bool IsKeyToggled(std::uint16_t vk) override {
    keyStateAsks++;
    return toggled_[vk & 0xFF];
  }
  bool CannotHear(std::uintptr_t window) override { return unheard.count(window) != 0; }
  bool Down(std::uint16_t vk) const {
    switch (vk) {
      case kVkShift:
        return down_[kVkLShift] || down_[kVkRShift];
      case kVkControl:
        return down_[kVkLControl] || down_[kVkRControl];
      case kVkMenu:
        return down_[kVkLMenu] || down_[kVkRMenu];
      default:
        return down_[vk & 0xFF];
    }
  }
  std::size_t SendKeys(const KeyEvent* events, std::size_t count) override {
    calls++;
    // Input blocked part of the way: only the first events of this call go in.
    std::size_t take = count;
    if (!insertOnly.empty()) {
      take = std::min(count, insertOnly.front());
      insertOnly.erase(insertOnly.begin());
    }
    if (queued && late_ && lateBefore_) QueueLateRelease();
    for (std::size_t i = 0; i < take; ++i) {
      if (events[i].unicode) {
        SendCharacter(events[i].vk, events[i].release, events[i].mark);
      } else {
        SendKey(events[i].vk, events[i].release, events[i].extended, events[i].mark);
      }
    }
    return take;
  }
  void ReportReplayCut(std::size_t inserted, std::size_t total) override {
    cuts.push_back({inserted, total});
  }
  // The verb's code as the first unit, then the command.
  void HandOverLaunch(const ChordTargets& launch) override {
    std::u16string request;
    for (std::int32_t i = 0; i < launch.count; ++i) {
      request += static_cast<char16_t>(UnpackChord(launch.At(i)).vk);
    }
    launches.push_back(request);
  }
  // A character comes back into the hook as VK_PACKET, injected, and reaches the application
  // as that key and the character.
  void SendCharacter(std::uint16_t unit, bool release, std::uintptr_t mark) {
    sent.push_back({unit, release, false, true});
    marks.push_back(mark);
    const std::uint32_t flags = kKeyEventInjected | (release ? kKeyEventReleased : 0);
    if (translator.HandleEvent(kVkPacket, flags, mark)) consumedInjected++;
    Deliver(kVkPacket, release, true);
    app.back().unit = unit;
    if (!release) chars.push_back(unit);
  }
  void SendKey(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark) {
    sent.push_back({vk, release, extended});
    marks.push_back(mark);
    const std::uint16_t key = Resolve(vk, extended);
    if (queued) {
      queue_.push_back({key, release, mark});
      return;
    }
    if (blockedUnseen) return;  // dropped without a word: a window of higher integrity
    Toggle(key, release);
    down_[key] = !release;
    // Comes back into the hook at once, marked injected.
    const std::uint32_t flags = kKeyEventInjected | (release ? kKeyEventReleased : 0);
    if (translator.HandleEvent(key, flags, mark)) consumedInjected++;
    Deliver(key, release, true);
  }
  void Notify(std::uint32_t message) override { notes.push_back(message); }
  std::int32_t SchemeGeneration() override { return state_.Generation(); }
  bool ReadActiveScheme(std::vector<std::uint8_t>& bytes) override {
    opens++;
    auto it = files_.find(state_.SchemePath());
    if (it == files_.end()) return false;
    bytes = it->second;
    return true;
  }
  std::uint32_t Request(const LoadRequest& request) override {
    requests_.push_back({++numbers_, request});
    if (!stalled) FinishLoads();
    return numbers_;
  }
  bool AwaitAnswer(std::uint32_t number, std::uint32_t waitMs) override {
    if (waitMs > 0) waits.push_back(waitMs);
    return answered_ >= number;
  }
  std::unique_ptr<SchemeSnapshot> TakeSnapshot() override { return std::move(ready_); }
  std::uintptr_t ForegroundWindow() override {
    foregroundReads++;
    return foreground;
  }
  std::uint32_t Now() override { return now; }
  void SetKeyTimer(std::uint32_t dueMs) override {
    timerSet = true;
    timerDue = dueMs;
  }
  void CancelKeyTimer() override { timerSet = false; }
  // ms pass: a timer due meanwhile fires at its due time, with the clock there.
  void Advance(std::uint32_t ms) {
    const std::uint32_t until = now + ms;
    while (timerSet && static_cast<std::int32_t>(until - timerDue) >= 0) {
      timerSet = false;
      if (static_cast<std::int32_t>(timerDue - now) > 0) now = timerDue;
      translator.OnTimer();
    }
    now = until;
  }
  std::uint64_t IndexStamp() override { return indexStamp; }
  bool TimeToCheckIndex() override { return std::exchange(checkDue, false); }
  bool RunActivationStep(std::uintptr_t window, bool lookUpAgain) override {
    steps.push_back(window);
    lookUps.push_back(lookUpAgain);
    if (unknownWindows.count(window) != 0) {
      Withdraw();
      return false;
    }
    auto it = windowSchemes_.find(window);
    if (it != windowSchemes_.end() && !it->second.empty()) {
      if (lookUpAgain || state_.SchemePath() != it->second) Publish(it->second);
    } else {
      Withdraw();
    }
    return true;
  }

  // --- observations ---
  ModifierFlags HeldModifiers() {
    return static_cast<ModifierFlags>((Down(kVkMenu) ? kModAlt : 0) |
                                      (Down(kVkControl) ? kModCtrl : 0) |
                                      (Down(kVkShift) ? kModShift : 0));
  }
  bool AnyModifierDown() {
    for (std::uint16_t vk = kVkLShift; vk <= kVkRMenu; ++vk)
      if (down_[vk]) return true;
    return false;
  }
  // Non-modifier key presses as the application saw them: (vk, modifiers held).
  std::vector<std::pair<std::uint16_t, ModifierFlags>> TypedChords() const {
    std::vector<std::pair<std::uint16_t, ModifierFlags>> out;
    for (const Delivered& d : app)
      if (!d.release && !IsModifierKey(d.vk) && d.vk != kVkMenuMask) out.push_back({d.vk, d.held});
    return out;
  }
  std::vector<std::uint16_t> UserKeysDelivered(bool release) const {
    std::vector<std::uint16_t> out;
    for (const Delivered& d : app)
      if (!d.injected && d.release == release) out.push_back(d.vk);
    return out;
  }

  KeyTranslator translator{*this};
  bool queued = false;
  bool stalled = false;  // the loader answers nothing until FinishLoads
  std::vector<std::uint32_t> waits;  // each wait of the hook thread for the loader, in ms
  int calls = 0;  // SendKeys calls
  std::vector<std::size_t> insertOnly;  // per SendKeys call, in turn: how many events go in
  std::vector<std::pair<std::size_t, std::size_t>> cuts;  // each reported cut: inserted, total
  std::vector<std::u16string> launches;                    // each launch handed over
  std::vector<Sent> sent;
  std::vector<std::uintptr_t> marks;  // each sent event's extra information
  std::vector<Delivered> app;
  std::vector<std::uint16_t> chars;  // the characters the application got, in order
  std::vector<std::uint32_t> notes;
  std::vector<std::uintptr_t> steps;
  std::vector<bool> lookUps;  // each step's lookUpAgain
  std::uintptr_t foreground = 0;
  bool timerSet = false;  // the hook thread's timer, and when it is due
  std::uint32_t timerDue = 0;
  std::set<std::uintptr_t> unknownWindows;  // whose application the step cannot tell
  std::set<std::uintptr_t> unheard;  // windows the hook cannot hear (of higher integrity)
  // Every synthesized event is dropped, yet counted as gone in (a window of higher integrity
  // in front).
  bool blockedUnseen = false;
  std::uint32_t now = 1000;  // the time of the last physical event, in ms
  // How much later than the one before an event without a time of its own comes; the timed
  // simulation moves the clock itself (0).
  std::uint32_t step = 10;
  std::uint64_t indexStamp = 0;
  bool checkDue = false;
  int consumedInjected = 0, opens = 0, foregroundReads = 0, keyStateAsks = 0;
  int menuTaps = 0;  // Alt pressed and released with no other key between: the menu bar opens

 private:
  static std::uint16_t Resolve(std::uint16_t vk, bool extended) {
    switch (vk) {
      case kVkShift:
      case kVkRShift:
        return extended ? kVkRShift : kVkLShift;
      case kVkControl:
      case kVkRControl:
        return extended ? kVkRControl : kVkLControl;
      case kVkMenu:
      case kVkRMenu:
        return extended ? kVkRMenu : kVkLMenu;
      default:
        return vk;
    }
  }
  struct Queued {
    std::uint16_t vk;
    bool release;
    std::uintptr_t mark;  // 0 for a physical event
  };
  void QueueLateRelease() {
    queue_.push_back({lateVk_, true, 0});
    late_ = false;
  }
  // A lock key's lock turns at each press that reaches the system, not at a physical key's
  // repeats.
  void Toggle(std::uint16_t vk, bool release, bool repeat = false) {
    if (vk == kCapital && !release && !repeat) toggled_[vk] = !toggled_[vk];
  }
  void Physical(std::uint16_t vk, bool release, std::uint32_t scan = 0, std::uint32_t time = 0) {
    now = time != 0 ? time : now + step;
    const bool wasDown = down_[vk & 0xFF];
    down_[vk & 0xFF] = !release;
    // A real keyboard sends these with the extended prefix.
    const std::uint32_t physical =
        (release ? kKeyEventReleased : 0) | (IsExtendedKey(vk) ? kKeyEventExtended : 0);
    if (!translator.HandleEvent(vk, physical, 0, scan, now)) {
      Toggle(vk, release, wasDown);
      Deliver(vk, release, false);
    } else if (IsModifierKey(vk)) {
      // A modifier key swallowed by the hook (a held source, AltGr's Ctrl) never reaches the
      // system's key state.
      down_[vk & 0xFF] = wasDown && !release;
    }
    if (!queued || draining_) return;
    if (late_) QueueLateRelease();
    draining_ = true;
    while (!queue_.empty()) {
      const Queued e = queue_.front();
      queue_.erase(queue_.begin());
      if (e.mark == 0) {
        Physical(e.vk, e.release);
        continue;
      }
      // A synthesized event takes effect only if the hook lets it through.
      const std::uint32_t flags = kKeyEventInjected | (e.release ? kKeyEventReleased : 0);
      if (translator.HandleEvent(e.vk, flags, e.mark)) {
        consumedInjected++;
        continue;
      }
      Toggle(e.vk, e.release);
      down_[e.vk] = !e.release;
      Deliver(e.vk, e.release, true);
    }
    draining_ = false;
  }
  void Deliver(std::uint16_t vk, bool release, bool injected) {
    app.push_back({vk, release, injected, HeldModifiers(), now});
    const bool alt = vk == kVkLMenu || vk == kVkRMenu;
    if (alt && !release) {
      altAlone_ = true;
    } else if (alt && release) {
      if (altAlone_) menuTaps++;
      altAlone_ = false;
    } else if (!release) {
      altAlone_ = false;
    }
  }

  std::array<std::uint8_t, kSharedStateSize> block_;
  SharedState state_{block_.data()};
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::map<std::uintptr_t, std::string> windowSchemes_;
  std::vector<Queued> queue_;
  bool draining_ = false;
  bool late_ = false;
  std::uint16_t lateVk_ = 0;
  bool lateBefore_ = false;
  SchemeLoader loader_{*this};
  std::vector<std::pair<std::uint32_t, LoadRequest>> requests_;
  std::uint32_t numbers_ = 0, answered_ = 0;
  std::unique_ptr<SchemeSnapshot> ready_;
  bool altAlone_ = false;
  std::array<bool, 256> down_{};
  std::array<bool, 256> toggled_{};
};
