#include "HookWatchdog.h"

#include <algorithm>

void HookWatchdog::OnInput(std::uint32_t time) {
  inputSinceCheck_ = true;
  if (count_ == kRoom) {
    first_ = (first_ + 1) % kRoom;
    --count_;
  }
  unseen_[(first_ + count_) % kRoom] = time;
  ++count_;
}

HookWatchdog::Step HookWatchdog::Check(std::uint32_t now, std::uint32_t hookStamp) {
  // What the hook stamped at or after an input (less the slack) it has seen.
  const std::uint32_t seenUpTo = hookStamp + kHookStampSlackMs;
  while (count_ > 0 && !Before(seenUpTo, unseen_[first_])) {
    first_ = (first_ + 1) % kRoom;
    --count_;
  }
  const bool hadInput = inputSinceCheck_;
  inputSinceCheck_ = false;
  Step step;
  if (pending_) {
    const std::uint32_t waited = now - askedAt_;
    if (waited >= kHookHungMs) {
      step.hung = !hungTold_;
      hungTold_ = true;
      step.waitMs = kHookCheckEveryMs;
    } else {
      step.waitMs = std::min(kHookCheckEveryMs, kHookHungMs - waited);
    }
    return step;
  }
  if (count_ == 0) {
    // Keys that keep coming are looked at again later, in one go; after a quiet spell the
    // watchdog sleeps until the next key.
    step.waitMs = hadInput ? kHookCheckEveryMs : kUntilInput;
    return step;
  }
  const std::uint32_t oldest = unseen_[first_];
  const std::uint32_t age = Before(now, oldest) ? 0 : now - oldest;
  std::uint32_t waitMs = age >= kHookSilentMs ? 0 : kHookSilentMs - age;
  if (reinstalledOnce_) {
    const std::uint32_t since = now - lastReinstall_;
    if (since < backoffMs_) waitMs = std::max(waitMs, backoffMs_ - since);
  }
  if (waitMs > 0) {
    step.waitMs = std::min(waitMs, kHookCheckEveryMs);
    return step;
  }
  pending_ = true;
  askedAt_ = now;
  unseenMs_ = age;
  quietBeforeMs_ = Before(hookStamp, oldest) ? oldest - hookStamp : 0;
  step.reinstall = true;
  step.waitMs = kHookCheckEveryMs;
  return step;
}

void HookWatchdog::OnReinstalled(std::uint32_t now) {
  pending_ = false;
  hungTold_ = false;
  count_ = 0;
  first_ = 0;
  inputSinceCheck_ = false;
  if (reinstalledOnce_ && now - lastReinstall_ < kHookBackoffResetMs) {
    backoffMs_ = std::min<std::uint32_t>(backoffMs_ * 2, 64 * kHookSilentMs);
  } else {
    backoffMs_ = 2 * kHookSilentMs;
  }
  reinstalledOnce_ = true;
  lastReinstall_ = now;
}
