// The watchdog's decision: whether keyboard input that the system reported went unseen by the
// keyboard hook for so long that the hook must be gone, and when to look again. Platform-free;
// times are tick counts in milliseconds, compared by difference (they wrap after 49 days).
#pragma once

#include <cstddef>
#include <cstdint>

// Input the hook has not seen for this long: the hook is gone (removed or hung).
inline constexpr std::uint32_t kHookSilentMs = 1000;
// While keys keep coming, the watchdog looks at most this often; between looks the input only
// queues up. Idle, it sleeps until the next key.
inline constexpr std::uint32_t kHookCheckEveryMs = 2000;
// An event the hook stamped this much before an input still counts as that input: the system
// may date the same key press a little differently for the hook and for raw input.
inline constexpr std::uint32_t kHookStampSlackMs = 250;
// Each re-install that follows another within kHookBackoffResetMs waits twice as long as the
// one before (up to 64 times kHookSilentMs): a hook that is only slow, or one the system never
// calls (an elevated window in front), is not re-installed over and over.
inline constexpr std::uint32_t kHookBackoffResetMs = 5 * 60 * 1000;
// A re-install unanswered for this long: the hook thread itself hangs, and only new threads
// can help (the service is told).
inline constexpr std::uint32_t kHookHungMs = 5000;

// The stamp the hook keeps for an event: its own time, or the time now if that is later. An
// injector may date its events itself (a macro player replaying old times), and a stamp that
// moved back would make keys the hook saw look unseen.
inline std::uint32_t HookStamp(std::uint32_t eventTime, std::uint32_t now) {
  return static_cast<std::int32_t>(eventTime - now) > 0 ? eventTime : now;
}

class HookWatchdog {
 public:
  // Check's wait when nothing is pending: sleep until the next input.
  static constexpr std::uint32_t kUntilInput = 0xFFFFFFFFu;

  // Keyboard input at time `time`; calls come in time order.
  void OnInput(std::uint32_t time);

  struct Step {
    bool reinstall = false;  // ask the hook thread for a new hook now
    bool hung = false;       // the re-install went unanswered for kHookHungMs: tell the service
    std::uint32_t waitMs = kUntilInput;
  };
  // The decision at `now`, given the time stamp of the last event the hook saw (the time of its
  // installation before the first). While a re-install is asked for and not yet answered, no
  // second one is asked for, however long that takes; once it has waited kHookHungMs, one
  // step says the hook thread hangs.
  Step Check(std::uint32_t now, std::uint32_t hookStamp);
  // The hook thread answered the re-install at `now`. Input from before is forgotten: the new
  // hook cannot see it.
  void OnReinstalled(std::uint32_t now);

  bool ReinstallPending() const { return pending_; }
  // Of the re-install asked for last: how long the first unseen input had waited, and how long
  // before that the hook had last been heard from.
  std::uint32_t UnseenMs() const { return unseenMs_; }
  std::uint32_t QuietBeforeMs() const { return quietBeforeMs_; }

 private:
  static bool Before(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) < 0;
  }

  // The inputs not yet known to be seen by the hook, oldest first. When full, the oldest goes:
  // a lost entry can only make the watchdog later, never make it act on a live hook.
  static constexpr std::size_t kRoom = 32;
  std::uint32_t unseen_[kRoom] = {};
  std::size_t first_ = 0, count_ = 0;
  bool inputSinceCheck_ = false;
  bool pending_ = false;
  bool reinstalledOnce_ = false;
  bool hungTold_ = false;
  std::uint32_t askedAt_ = 0;
  std::uint32_t lastReinstall_ = 0;
  std::uint32_t backoffMs_ = kHookSilentMs;
  std::uint32_t unseenMs_ = 0, quietBeforeMs_ = 0;
};
