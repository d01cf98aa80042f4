// Key translation: the per-event decision of the keyboard hook and the replay of a mapping's
// target chords, over a small port to the system. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KeyChord.h"
#include "SchemeFormat.h"
#include "SchemeLoader.h"

// Virtual keys the translator speaks of.
inline constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
inline constexpr std::uint16_t kVkLShift = 0xA0, kVkRShift = 0xA1;
inline constexpr std::uint16_t kVkLControl = 0xA2, kVkRControl = 0xA3;
inline constexpr std::uint16_t kVkLMenu = 0xA4, kVkRMenu = 0xA5;
inline constexpr std::uint16_t kVkLWin = 0x5B, kVkRWin = 0x5C;
// An unassigned virtual key, tapped so that no modifier goes down and up with nothing between.
inline constexpr std::uint16_t kVkMenuMask = 0xE8;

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

// Flags of a low-level keyboard event that the translator reads.
inline constexpr std::uint32_t kKeyEventInjected = 0x10;
inline constexpr std::uint32_t kKeyEventReleased = 0x80;
// The extra information of the events the translator sends, so that they come back marked:
// "TAVR" for every event but the re-press of a modifier that the user holds, "TAVS".
inline constexpr std::uintptr_t kOwnEventMark = 0x54415652;
inline constexpr std::uintptr_t kOwnRestoreMark = 0x54415653;

// One synthesized key event, with the extra information it carries.
struct KeyEvent {
  std::uint16_t vk;
  bool release;
  bool extended;
  std::uintptr_t mark;
};

// What the system provides to the translator. Everything here is called on the hook thread,
// which must never wait on a disk: files are the loader's business (on a thread of its own),
// reached only through Request.
class KeyPort {
 public:
  // High bit of the key's state on the hook thread (generic or left/right-hand code).
  virtual bool IsKeyDown(std::uint16_t vk) = 0;
  // All events of one replay, in one call: the system keeps them together, so that no key the
  // user types meanwhile lands between them. Answers how many went in, in order: fewer than
  // count when input is blocked (the secure desktop coming up, a window of higher integrity).
  virtual std::size_t SendKeys(const KeyEvent* events, std::size_t count) = 0;
  // One message to the service window, if there is one.
  virtual void Notify(std::uint32_t message) = 0;
  // Tells the service (for its log) that a replay went in only in part and what was released.
  virtual void ReportReplayCut(std::size_t inserted, std::size_t total) = 0;
  virtual std::int32_t SchemeGeneration() = 0;
  // The window in front, as an opaque value (0 for none).
  virtual std::uintptr_t ForegroundWindow() = 0;
  // Hands a request to the loader; never waits. Answers its number (numbers rise).
  virtual std::uint32_t Request(const LoadRequest& request) = 0;
  // True once the loader has finished request `number`; waits at most waitMs for it.
  virtual bool AwaitAnswer(std::uint32_t number, std::uint32_t waitMs) = 0;
  // The newest image the loader made since the last call, or null; ownership passes.
  virtual std::unique_ptr<SchemeSnapshot> TakeSnapshot() = 0;
  // True when the index stamp is due to be looked at again while the same window stays in
  // front (a switch away and back made with the mouse alone is not seen here). Cheap.
  virtual bool TimeToCheckIndex() { return false; }

 protected:
  ~KeyPort() = default;
};

// Which of the six modifier keys are down, one bit each in virtual-key order: bit 0 left Shift,
// 1 right Shift, 2 left Ctrl, 3 right Ctrl, 4 left Alt, 5 right Alt.
using ModifierKeysDown = std::uint8_t;

// How long a key waits for the scheme of a new generation before it passes unmapped.
inline constexpr std::uint32_t kSchemeWaitMs = 50;

class KeyTranslator {
 public:
  explicit constexpr KeyTranslator(KeyPort& port) : port_(&port) {}

  // The whole hook decision for one event (vk code, flags and extra information of the system's
  // record): true when the event is consumed. Injected events pass, but for our own restore of a
  // modifier whose physical key was let go meanwhile.
  bool HandleEvent(std::uint32_t vkCode, std::uint32_t flags, std::uintptr_t extraInfo = 0);
  // True when the key was handled (a mapped press that was replayed).
  bool TranslateKey(std::uint16_t vk, bool released);
  // The shell hook's word that a window came to the front: its activation step starts now, not
  // at the next key. 0, or the window already in front, changes nothing.
  void NoteActivation(std::uintptr_t window);
  // The next event runs the activation step whatever window is in front, and looks its
  // application up even when it is the published one: after a start the block may still name
  // a scheme from before the index was rebuilt (the block outlives the service while any
  // process holds the library).
  void ForgetForeground() {
    foregroundKnown_ = false;
    lookUpAgain_ = true;
  }

  // After a time in which the hook saw no keys (a hook re-installed, the lock screen or the
  // secure desktop in front, a resume): the held modifier keys are as the keyboard says, and a
  // replay under way is over, since the release that would end it went by unseen. Every change
  // of the held keys that did not come through HandleEvent comes through here.
  void Resync(ModifierKeysDown down);

  // The generation of the scheme image in use; 0 before the first.
  std::int32_t SeenGeneration() const { return active_ ? active_->Generation() : 0; }
  // The modifiers of the last press that was looked up (a press of a key that starts no
  // mapping, outside a replay, is not).
  ModifierFlags KeyDownModifiers() const { return keyDownModifiers_; }
  bool ReplayFlag() const { return replaying_; }

 private:
  // Which keys stand for each held modifier: the generic one, the right-hand one, or both.
  struct Held {
    ModifierFlags down = 0;
    ModifierFlags right = 0;    // the right-hand key is down
    ModifierFlags generic = 0;  // the left-hand key is down, or no right-hand key is
  };
  void RequestActivation(std::uintptr_t window);
  Held ReadHands(ModifierFlags down);
  ModifierFlags ReadModifiers();
  const SchemeSnapshot* FollowScheme();
  void ReplayTarget(const Held& held, KeyChord target);
  void SendModifier(ModifierFlags mod, const Held& held, bool release);
  void Emit(std::uint16_t vk, bool release, bool extended, std::uintptr_t mark);
  void TapMask();
  void SendBatch();
  void Send(std::uint16_t vk, bool release, bool extended) {
    Emit(vk, release, extended, kOwnEventMark);
  }

  KeyPort* port_;
  ModifierFlags keyDownModifiers_ = 0;
  bool replaying_ = false;
  bool foregroundKnown_ = false;
  bool lookUpAgain_ = false;
  std::uintptr_t foreground_ = 0;
  // The image in use, owned here: the loader never frees what this thread may read.
  std::unique_ptr<SchemeSnapshot> active_;
  // The last request whose answer decides which image is right (an activation step, or a load
  // for a generation published from elsewhere), and whether it is still open.
  std::uint32_t requested_ = 0;
  bool pending_ = false;
  std::uint32_t waitedFor_ = 0;  // the request whose wait is spent
  bool waitedAny_ = false;
  std::int32_t loadAskedFor_ = 0;  // the generation a load was last asked for
  // The events of the replay under way, sent in one call.
  std::vector<KeyEvent> batch_;
  // Per modifier key (left and right Shift, Ctrl, Alt, in vk order): what its last physical
  // event said, and whether another key's press reached the application since it went down
  // (ours included): until then its release would be a lone tap.
  enum class Physical : std::uint8_t { Unknown, Down, Up };
  Physical physical_[6] = {};
  bool keyed_[6] = {};
};
