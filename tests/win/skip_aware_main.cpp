// The main of every Windows test program: GoogleTest's own, except for how a skip ends. A test
// that skips (no code page 936 here, FUSE cannot mount, another process holds the block) would
// otherwise end the program with 0, and CTest would call a check that never ran "Passed". A run
// in which a test skipped and none failed ends with kSkippedExitCode instead, which the test's
// SKIP_RETURN_CODE turns into "Skipped"; the reason stands in the output beside "[  SKIPPED ]".
// A failure keeps its exit code whatever else skipped, so a skip can never hide it.
//
// A crash ends the program with a failure too. GoogleTest built by MinGW catches no structured
// exception, and under Wine an unhandled one starts the debugger, after which the program was
// seen to end with 0: CTest then called a test that crashed halfway "Passed".
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {
constexpr int kSkippedExitCode = 77;  // as in tavrel_win_test
constexpr UINT kCrashExitCode = 3;

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  std::fprintf(stderr, "\n[  CRASHED ] exception 0x%08lX at %p in %s\n",
               static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress,
               testing::UnitTest::GetInstance()->current_test_info() != nullptr
                   ? testing::UnitTest::GetInstance()->current_test_info()->name()
                   : "no test");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kCrashExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(EndOnCrash);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.skipped_test_count() > 0) return kSkippedExitCode;
  return result;
}
