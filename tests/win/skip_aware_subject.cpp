// A test program that the scaffolding's own test runs: one test that passes, one that skips and
// one that fails, chosen by --gtest_filter. Never registered as a test itself.
#include <gtest/gtest.h>

TEST(Subject, Passes) { SUCCEED(); }

TEST(Subject, Skips) { GTEST_SKIP() << "a check that cannot run here"; }

TEST(Subject, Fails) { FAIL() << "a fault"; }
