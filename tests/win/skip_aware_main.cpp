// The main of every Windows test program: GoogleTest's own, except for how a skip ends. A test
// that skips (no code page 936 here, FUSE cannot mount, another process holds the block) would
// otherwise end the program with 0, and CTest would call a check that never ran "Passed". A run
// in which a test skipped and none failed ends with kSkippedExitCode instead, which the test's
// SKIP_RETURN_CODE turns into "Skipped"; the reason stands in the output beside "[  SKIPPED ]".
// A failure keeps its exit code whatever else skipped, so a skip can never hide it.
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77;  // as in tavrel_win_test
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.skipped_test_count() > 0) return kSkippedExitCode;
  return result;
}
