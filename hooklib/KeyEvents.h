// What the key path speaks in: virtual keys, event flags and marks, the synthesized event, the
// messages to the service window, and the port to the system that every stage of the translator
// goes through. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "KeyChord.h"
#include "SchemeLoader.h"

// Virtual keys the translator speaks of.
inline constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
inline constexpr std::uint16_t kVkLShift = 0xA0, kVkRShift = 0xA1;
inline constexpr std::uint16_t kVkLControl = 0xA2, kVkRControl = 0xA3;
inline constexpr std::uint16_t kVkLMenu = 0xA4, kVkRMenu = 0xA5;
inline constexpr std::uint16_t kVkLWin = 0x5B, kVkRWin = 0x5C;
// An unassigned virtual key, tapped so that no modifier goes down and up with nothing between.
inline constexpr std::uint16_t kVkMenuMask = 0xE8;
// Keys a text types as keys rather than as characters: applications take a line end for Enter
// and a tab for Tab, not for the characters.
inline constexpr std::uint16_t kVkReturn = 0x0D, kVkTab = 0x09;
inline constexpr std::uint16_t kVkCapital = 0x14;

// Keys that a standard keyboard sends with the extended prefix: the navigation cluster and the
// arrows, right Ctrl and right Alt, the Windows and Applications keys, the keypad's Divide,
// NumLock, Print Screen and Break; the browser, volume, media and launch keys and Sleep. Sent
// without the flag, Windows takes the navigation keys for the keypad's (with NumLock on,
// Shift+End arrives as the keypad's 1), and the media keys for the letter keys whose scan codes
// they share (Mute for D). Enter is the main Enter; right Shift is not among them (see
// SendModifier).
bool IsExtendedKey(std::uint16_t vk);

// Messages to the service window.
inline constexpr std::uint32_t kReplayStarted = 1025;   // WM_USER + 1
inline constexpr std::uint32_t kReplayFinished = 1026;  // WM_USER + 2
// A replay that went in only in part: wParam the events inserted, lParam the events sent. (1027
// and 1028 are the watchdog's, in HookControl.h.)
inline constexpr std::uint32_t kReplayCut = 1029;  // WM_USER + 5
// The pause chord (or the service's word) turned all remapping off, or on again.
inline constexpr std::uint32_t kRemapPaused = 1030;   // WM_USER + 6
inline constexpr std::uint32_t kRemapResumed = 1031;  // WM_USER + 7
// A launch waits in the hand-over queue (no parameters: the queue is the service's own memory,
// so a message from another program can start nothing).
inline constexpr std::uint32_t kLaunchWaiting = 1032;  // WM_USER + 8

// Flags of a low-level keyboard event that the translator reads.
inline constexpr std::uint32_t kKeyEventExtended = 0x01;
inline constexpr std::uint32_t kKeyEventInjected = 0x10;
inline constexpr std::uint32_t kKeyEventReleased = 0x80;
// The extra information of the events the translator sends, so that they come back marked:
// "TAVR" for every event but the re-press of a modifier that the user holds, "TAVS".
inline constexpr std::uintptr_t kOwnEventMark = 0x54415652;
inline constexpr std::uintptr_t kOwnRestoreMark = 0x54415653;

// One synthesized key event, with the extra information it carries. A unicode event types the
// UTF-16 code unit in vk as a character, whatever the keyboard layout and the input method.
struct KeyEvent {
  std::uint16_t vk;
  bool release;
  bool extended;
  std::uintptr_t mark;
  bool unicode = false;
};

// What the system provides to the translator. Everything here is called on the hook thread,
// which must never wait on a disk: files are the loader's business (on a thread of its own),
// reached only through Request.
class KeyPort {
 public:
  // High bit of the key's state on the hook thread (generic or left/right-hand code).
  virtual bool IsKeyDown(std::uint16_t vk) = 0;
  // Low bit of the same state: the lock of a lock key (Caps Lock) is on.
  virtual bool IsKeyToggled(std::uint16_t vk) = 0;
  // All events of one replay (or one text), in one call: the system keeps them together, so
  // that no key the user types meanwhile lands between them. Answers how many went in, in
  // order: fewer than count when input is blocked (the secure desktop coming up, a window of
  // higher integrity).
  virtual std::size_t SendKeys(const KeyEvent* events, std::size_t count) = 0;
  // One message to the service window, if there is one.
  virtual void Notify(std::uint32_t message) = 0;
  // Tells the service (for its log) that a replay went in only in part and what was released.
  virtual void ReportReplayCut(std::size_t inserted, std::size_t total) = 0;
  // Hands a launch mapping's targets (its verb, then its command's code units) to the service,
  // which runs the program or opens the address on a thread of its own. Never waits; the
  // command is copied, since the image may be gone by the time the service gets to it.
  virtual void HandOverLaunch(const ChordTargets& launch) = 0;
  virtual std::int32_t SchemeGeneration() = 0;
  // The window in front, as an opaque value (0 for none).
  virtual std::uintptr_t ForegroundWindow() = 0;
  // True when the loader's activation step found the window to be one that this hook cannot
  // hear (a process of higher integrity: neither its keys reach the hook nor our events reach
  // it). Answers from the last step run for that window; never waits.
  virtual bool CannotHear(std::uintptr_t window) = 0;
  // Hands a request to the loader; never waits. Answers its number (numbers rise).
  virtual std::uint32_t Request(const LoadRequest& request) = 0;
  // True once the loader has finished request `number`; waits at most waitMs for it.
  virtual bool AwaitAnswer(std::uint32_t number, std::uint32_t waitMs) = 0;
  // The newest image the loader made since the last call, or null; ownership passes.
  virtual std::unique_ptr<SchemeSnapshot> TakeSnapshot() = 0;
  // True when the index stamp is due to be looked at again while the same window stays in
  // front (a switch away and back made with the mouse alone is not seen here). Cheap.
  virtual bool TimeToCheckIndex() { return false; }
  // The clock of the hook thread, in ms (it wraps).
  virtual std::uint32_t Now() { return 0; }
  // One timer of the hook thread, due at dueMs on that clock: then the translator's OnTimer
  // runs on the hook thread, once. A new request replaces the one set; cancelled, none runs.
  virtual void SetKeyTimer(std::uint32_t dueMs) { static_cast<void>(dueMs); }
  virtual void CancelKeyTimer() {}

 protected:
  ~KeyPort() = default;
};

// Which of the six modifier keys are down, one bit each in virtual-key order: bit 0 left Shift,
// 1 right Shift, 2 left Ctrl, 3 right Ctrl, 4 left Alt, 5 right Alt.
using ModifierKeysDown = std::uint8_t;

// How long a key waits for the scheme of a new generation before it passes unmapped.
inline constexpr std::uint32_t kSchemeWaitMs = 50;

// What a stage of the translator makes of one event: not its business (the next stage looks),
// or its last word: the event reaches the application, or it is swallowed.
enum class KeyVerdict : std::uint8_t { Next, Pass, Consume };

struct ModifierKeys {
  ModifierFlags flag;
  std::uint16_t generic;
  std::uint16_t left;
  std::uint16_t right;
};

// Alt, Ctrl, Shift: the order in which modifiers are queried, released and restored.
inline constexpr ModifierKeys kModifierKeys[] = {
    {kModAlt, kVkMenu, kVkLMenu, kVkRMenu},
    {kModCtrl, kVkControl, kVkLControl, kVkRControl},
    {kModShift, kVkShift, kVkLShift, kVkRShift},
};

inline constexpr ModifierFlags kChordModifiers = kModAlt | kModCtrl | kModShift;

// The slot of a modifier key, 0 to 5 for the left and right keys; a generic key is the left
// one, as the system takes it. -1 for any other key.
constexpr int ModifierSlot(std::uint16_t vk) {
  switch (vk) {
    case kVkShift:
      return 0;
    case kVkControl:
      return 2;
    case kVkMenu:
      return 4;
    default:
      return vk >= kVkLShift && vk <= kVkRMenu ? vk - kVkLShift : -1;
  }
}
