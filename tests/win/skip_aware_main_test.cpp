// The main of every Windows test program (skip_aware_main.cpp) as CTest sees it, through its exit
// code: a run with a skip and no failure is "Skipped" (77), and a failure stays a failure
// whatever skipped beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// skip_aware_subject.exe, beside this program, with the filter; its exit code, or -1.
int RunSubject(const std::string& filter) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string exe(self);
  exe.erase(exe.find_last_of('\\') + 1);
  exe += "skip_aware_subject.exe";
  std::string commandLine = "\"" + exe + "\" --gtest_color=no --gtest_filter=" + filter;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Its report would read as this program's own: it goes nowhere.
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) return -1;
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(pi.hProcess, &code)) {
    code = static_cast<DWORD>(-1);
  }
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

TEST(SkipAwareMain, AFailureIsNeverHiddenByASkip) {
  const struct {
    const char* filter;
    int code;
  } cases[] = {
      {"Subject.Fails:Subject.Skips", 1},  // a failure and a skip: failed, never "Skipped"
      {"Subject.Fails", 1},
      {"Subject.Skips", 77},  // CTest's SKIP_RETURN_CODE
      {"Subject.Passes:Subject.Skips", 77},
      {"Subject.Passes", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(RunSubject(c.filter), c.code);
  }
}

}  // namespace
