// The watchdog's decision, fed with input times and the hook's time stamps as the system would
// report them.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "HookWatchdog.h"

namespace {

constexpr std::uint32_t kUntilInput = HookWatchdog::kUntilInput;

// A live hook stamps every key the watchdog hears of; the watchdog looks when it is told to.
TEST(HookWatchdog, ALiveHookIsNeverReinstalledAndIdleCostsNoWakeUp) {
  for (const std::uint32_t start : {1000u, 0xFFFFF000u}) {  // and across the tick's wrap
    SCOPED_TRACE(start);
    HookWatchdog dog;
    std::uint32_t now = start, stamp = start;
    // Keys every 100 ms for 10 s. Raw input may report a key before the hook has stamped it.
    std::uint32_t nextLook = now;
    int looks = 0;
    for (int i = 0; i < 100; ++i) {
      now += 100;
      dog.OnInput(now);
      stamp = now + 5;  // the same key, dated a little later for the hook
      if (static_cast<std::int32_t>(now - nextLook) < 0) continue;
      const HookWatchdog::Step step = dog.Check(now, stamp);
      ++looks;
      ASSERT_FALSE(step.reinstall) << "at " << now - start;
      ASSERT_NE(step.waitMs, kUntilInput);
      nextLook = now + step.waitMs;
    }
    EXPECT_LE(looks, 6) << "it looked more often than every two seconds while keys came";
    // Keys have stopped: once a look finds none since the last, the watchdog sleeps until the
    // next key.
    now += kHookCheckEveryMs;
    dog.Check(now, stamp);
    now += kHookCheckEveryMs;
    EXPECT_EQ(dog.Check(now, stamp).waitMs, kUntilInput);
  }
}

struct SilentCase {
  const char* name;
  std::uint32_t stampBeforeInput;  // how long before the first unseen key the hook last stamped
  bool gone;
};

void PrintTo(const SilentCase& c, std::ostream* os) {
  *os << c.name;
}

class HookWatchdogStamp : public testing::TestWithParam<SilentCase> {};

// The hook is judged by the first key it has not seen: a stamp within the slack before it counts
// as that key; anything older leaves the key unseen, and a second later the hook is gone.
TEST_P(HookWatchdogStamp, ReinstallsOneSecondAfterTheFirstUnseenKey) {
  const SilentCase& c = GetParam();
  HookWatchdog dog;
  const std::uint32_t key = 50000, stamp = key - c.stampBeforeInput;
  dog.OnInput(key);
  HookWatchdog::Step step = dog.Check(key + 10, stamp);
  if (!c.gone) {
    EXPECT_FALSE(step.reinstall);
    EXPECT_EQ(step.waitMs, kHookCheckEveryMs);
    EXPECT_EQ(dog.Check(key + 3000, stamp).waitMs, kUntilInput);
    return;
  }
  EXPECT_FALSE(step.reinstall);
  EXPECT_EQ(step.waitMs, kHookSilentMs - 10) << "it looks again when the key is a second old";
  dog.OnInput(key + 400);  // more keys meanwhile do not put it off
  step = dog.Check(key + 999, stamp);
  EXPECT_FALSE(step.reinstall);
  step = dog.Check(key + 1000, stamp);
  EXPECT_TRUE(step.reinstall);
  EXPECT_EQ(dog.UnseenMs(), 1000u);
  EXPECT_EQ(dog.QuietBeforeMs(), c.stampBeforeInput);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, HookWatchdogStamp,
    testing::Values(SilentCase{"StampedWithTheKey", 0, false},
                    SilentCase{"StampedWithinTheSlack", kHookStampSlackMs, false},
                    SilentCase{"StampedJustBeforeTheSlack", kHookStampSlackMs + 1, true},
                    SilentCase{"SilentForAMinute", 60000, true}),
    [](const testing::TestParamInfo<SilentCase>& p) { return p.param.name; });

// The hook died after a key it saw, while keys kept coming: the first key after its last
// stamp counts, not the first key the watchdog heard of.
TEST(HookWatchdog, TheFirstKeyAfterTheLastStampCounts) {
  HookWatchdog dog;
  for (std::uint32_t t = 10000; t <= 11900; t += 100) dog.OnInput(t);
  // The hook saw the keys up to 10500, then was gone: the first key past the slack is unseen.
  const std::uint32_t firstUnseen = 10800;
  static_assert(10500 + kHookStampSlackMs < firstUnseen && 10700 <= 10500 + kHookStampSlackMs);
  HookWatchdog::Step step = dog.Check(11700, 10500);
  EXPECT_FALSE(step.reinstall);
  EXPECT_EQ(step.waitMs, firstUnseen + kHookSilentMs - 11700);
  EXPECT_TRUE(dog.Check(firstUnseen + kHookSilentMs, 10500).reinstall);
  EXPECT_EQ(dog.UnseenMs(), kHookSilentMs);
  EXPECT_EQ(dog.QuietBeforeMs(), firstUnseen - 10500);
}

// A hook that is only slow (a hung thread, a busy machine) answers the re-install late: no
// second one is asked for meanwhile, the keys from before the answer are forgotten, and one
// that follows soon after waits longer than the first.
TEST(HookWatchdog, ASlowHookIsNotReinstalledTwice) {
  HookWatchdog dog;
  std::uint32_t stamp = 1000;
  dog.OnInput(2000);
  ASSERT_TRUE(dog.Check(3000, stamp).reinstall);
  for (std::uint32_t t = 3100; t < 9000; t += 100) {
    dog.OnInput(t);
    const HookWatchdog::Step step = dog.Check(t + 50, stamp);
    ASSERT_FALSE(step.reinstall) << "asked again at " << t;
    EXPECT_TRUE(dog.ReinstallPending());
  }
  dog.OnReinstalled(9000);
  EXPECT_FALSE(dog.ReinstallPending());
  stamp = 9000;  // a new hook stamps its installation
  EXPECT_EQ(dog.Check(9010, stamp).waitMs, kUntilInput) << "keys from before the answer count";
  // Slow again: the key at 9100 waits 1.4 s for the hook, and is seen.
  dog.OnInput(9100);
  EXPECT_FALSE(dog.Check(10100, stamp).reinstall) << "within two seconds of the last";
  EXPECT_FALSE(dog.Check(10500, 9100).reinstall);
  // Gone for real this time: the next re-install comes, at least two seconds after the last;
  // the one after that at least four seconds after it; after a quiet spell, two again.
  dog.OnInput(10600);
  EXPECT_FALSE(dog.Check(11599, 9100).reinstall);
  ASSERT_TRUE(dog.Check(11600, 9100).reinstall);
  dog.OnReinstalled(11600);
  dog.OnInput(11900);
  EXPECT_FALSE(dog.Check(12700, 11600).reinstall);
  EXPECT_FALSE(dog.Check(15599, 11600).reinstall);
  ASSERT_TRUE(dog.Check(15600, 11600).reinstall);
  dog.OnReinstalled(15600);
  const std::uint32_t later = 15600 + kHookBackoffResetMs;
  dog.OnInput(later);
  ASSERT_TRUE(dog.Check(later + kHookSilentMs, 15600).reinstall);
  dog.OnReinstalled(later + kHookSilentMs);
  dog.OnInput(later + 1100);
  EXPECT_FALSE(dog.Check(later + 2999, 15600).reinstall);
  EXPECT_TRUE(dog.Check(later + 3000, 15600).reinstall);
}

// More keys between two looks than the watchdog keeps: it may act later, never on a live hook.
TEST(HookWatchdog, ManyKeysBetweenTwoLooksNeverMakeALiveHookGone) {
  HookWatchdog dog;
  for (std::uint32_t t = 1000; t < 3000; t += 10) dog.OnInput(t);
  EXPECT_FALSE(dog.Check(3000, 2990).reinstall);
  for (std::uint32_t t = 3000; t < 5000; t += 10) dog.OnInput(t);
  // Gone since 4000: the unseen keys from then on are still known.
  EXPECT_TRUE(dog.Check(6000, 4000).reinstall);
}

// A hook thread that never answers the re-install is told once, kHookHungMs after the ask; one
// that answers in time is never told, and a later hang is told again.
TEST(HookWatchdog, AReinstallUnansweredForFiveSecondsSaysTheThreadHangs) {
  HookWatchdog dog;
  dog.OnInput(2000);
  ASSERT_TRUE(dog.Check(3000, 1000).reinstall);
  HookWatchdog::Step step = dog.Check(3000 + kHookHungMs - 1000, 1000);
  EXPECT_FALSE(step.hung);
  EXPECT_EQ(step.waitMs, 1000u) << "it looks again when the five seconds are up";
  EXPECT_FALSE(dog.Check(3000 + kHookHungMs - 1, 1000).hung);
  EXPECT_TRUE(dog.Check(3000 + kHookHungMs, 1000).hung);
  EXPECT_FALSE(dog.Check(3000 + kHookHungMs + 2000, 1000).hung) << "told twice";
  EXPECT_FALSE(dog.Check(3000 + kHookHungMs + 2000, 1000).reinstall);

  // Answered within the time: nothing told; the next re-install, unanswered, is told.
  HookWatchdog slow;
  slow.OnInput(2000);
  ASSERT_TRUE(slow.Check(3000, 1000).reinstall);
  EXPECT_FALSE(slow.Check(3000 + kHookHungMs - 1, 1000).hung);
  slow.OnReinstalled(3000 + kHookHungMs - 1);
  const std::uint32_t answered = 3000 + kHookHungMs - 1;
  slow.OnInput(answered + 1000);
  const std::uint32_t asked = answered + 1000 + kHookHungMs;
  ASSERT_TRUE(slow.Check(asked, answered).reinstall);
  EXPECT_FALSE(slow.Check(asked + kHookHungMs - 1, answered).hung);
  EXPECT_TRUE(slow.Check(asked + kHookHungMs, answered).hung);
}

struct StampCase {
  const char* name;
  std::uint32_t eventTime, now, stamp;
};

void PrintTo(const StampCase& c, std::ostream* os) {
  *os << c.name;
}

class HookWatchdogEventTime : public testing::TestWithParam<StampCase> {};

// The hook's stamp never moves back behind the time now, whatever time an injector gave its
// event; ticks compare by difference, across their wrap too.
TEST_P(HookWatchdogEventTime, TheStampIsTheLaterOfTheEventsTimeAndNow) {
  const StampCase& c = GetParam();
  EXPECT_EQ(HookStamp(c.eventTime, c.now), c.stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Times, HookWatchdogEventTime,
    testing::Values(StampCase{"Now", 50000, 50000, 50000},
                    StampCase{"AKeyTheSystemDatedALittleEarlier", 49990, 50000, 50000},
                    StampCase{"AMacroReplayingTimesOfAnHourAgo", 50000, 50000 + 3600000,
                              50000 + 3600000},
                    StampCase{"DatedALittleLater", 50010, 50000, 50010},
                    StampCase{"OldTimeBeforeTheWrapNowAfterIt", 0xFFFFFF00u, 0x100, 0x100},
                    StampCase{"NowBeforeTheWrapTimeJustAfterIt", 0x10, 0xFFFFFFF0u, 0x10}),
    [](const testing::TestParamInfo<StampCase>& p) { return p.param.name; });

// A stamp that stayed in the past behind keys the hook saw would have them look unseen; the
// later of the two keeps them seen.
TEST(HookWatchdog, KeysDatedInThePastByAnInjectorDoNotMakeALiveHookGone) {
  HookWatchdog dog;
  const std::uint32_t key = 100000, replayed = key - 60000;
  dog.OnInput(key);       // a key of the keyboard, which the hook saw
  dog.OnInput(replayed);  // then an injected one dated a minute before
  const std::uint32_t now = key + 10;
  const std::uint32_t stamp = HookStamp(replayed, now);  // the hook's stamp after the second
  EXPECT_FALSE(dog.Check(now, stamp).reinstall);
  EXPECT_FALSE(dog.Check(key + 3000, stamp).reinstall);
}

}  // namespace
