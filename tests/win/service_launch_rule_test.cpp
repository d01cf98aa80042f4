// The rule by which the service starts a chord's program or address: as the signed-in user,
// never elevated. Wine has no elevation (its token says elevated, and nothing is), so the token's
// answer, the shell's windows and the calls that start a program are patched in this program's
// import table, where the service's code is linked in: each case sees which call was made.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "ProgramStart.h"
#include "import_patch.h"

namespace {

enum class Call { kNone, kCreateProcess, kWithToken, kShellExecute };

struct Seen {
  Call call = Call::kNone;
  std::wstring application, commandLine, directory;
  ULONG mask = 0;
} g_seen;
bool g_elevated = false;
bool g_shell = false;
HWND g_realTray = nullptr;

BOOL WINAPI FakeTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS kind, void* info, DWORD size,
                                 DWORD* returned) {
  if (kind != TokenElevation || size < sizeof(TOKEN_ELEVATION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = g_elevated ? 1 : 0;
  *returned = sizeof(TOKEN_ELEVATION);
  return TRUE;
}
HWND WINAPI FakeShellWindow() { return nullptr; }
HWND WINAPI FakeFindWindow(const wchar_t*, const wchar_t*) { return g_shell ? g_realTray : nullptr; }

std::wstring Text(const wchar_t* s) { return s ? s : L""; }

// Every start fails with a code of its own: nothing is started for real.
BOOL WINAPI FakeCreateProcess(const wchar_t* application, wchar_t* commandLine, SECURITY_ATTRIBUTES*,
                              SECURITY_ATTRIBUTES*, BOOL, DWORD, void*, const wchar_t* directory,
                              STARTUPINFOW*, PROCESS_INFORMATION*) {
  g_seen = {Call::kCreateProcess, Text(application), Text(commandLine), Text(directory)};
  SetLastError(740);  // ERROR_ELEVATION_REQUIRED
  return FALSE;
}
BOOL WINAPI FakeWithToken(HANDLE, DWORD, const wchar_t* application, wchar_t* commandLine, DWORD,
                          void*, const wchar_t* directory, STARTUPINFOW*, PROCESS_INFORMATION*) {
  g_seen = {Call::kWithToken, Text(application), Text(commandLine), Text(directory)};
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
BOOL WINAPI FakeShellExecute(SHELLEXECUTEINFOW* info) {
  g_seen = {Call::kShellExecute, Text(info->lpFile), {}, Text(info->lpDirectory), info->fMask};
  SetLastError(ERROR_NO_ASSOCIATION);
  return FALSE;
}

struct RuleCase {
  const char* name;
  bool elevated;
  bool shell;
  int verb;
  const wchar_t* command;
  Call call;
  const wchar_t* started;  // the end of the application started, or the address
  const wchar_t* reason;   // words of the reason
};

TEST(LaunchRule, NeverElevatedFromTheProfileFolderAndRefusedWithNoShell) {
  g_realTray = FindWindowW(L"Shell_TrayWnd", nullptr);
  HMODULE self = GetModuleHandleW(nullptr);
  ImportPatch token(self, "GetTokenInformation", reinterpret_cast<void*>(&FakeTokenInformation));
  ImportPatch shell(self, "GetShellWindow", reinterpret_cast<void*>(&FakeShellWindow));
  ImportPatch find(self, "FindWindowW", reinterpret_cast<void*>(&FakeFindWindow));
  ImportPatch create(self, "CreateProcessW", reinterpret_cast<void*>(&FakeCreateProcess));
  ImportPatch withToken(self, "CreateProcessWithTokenW", reinterpret_cast<void*>(&FakeWithToken));
  ImportPatch execute(self, "ShellExecuteExW", reinterpret_cast<void*>(&FakeShellExecute));
  for (const ImportPatch* p : {&token, &shell, &find, &create, &withToken, &execute}) {
    ASSERT_TRUE(p->Applied());
  }
  if (g_realTray == nullptr) GTEST_SKIP() << "no taskbar on this desktop to take a token from";

  wchar_t profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
  const RuleCase cases[] = {
      {"RunAsItself", false, true, 1, L"cmd.exe /c exit", Call::kCreateProcess, L"cmd.exe",
       L"(740)"},
      {"RunElevatedTakesTheShellsToken", true, true, 1, L"cmd.exe /c exit", Call::kWithToken,
       L"cmd.exe", L"(5)"},
      {"RunElevatedWithNoShellIsRefused", true, false, 1, L"cmd.exe /c exit", Call::kNone, L"",
       L"no desktop shell"},
      {"OpenAsItselfAsksTheShellWithoutABox", false, true, 2, L"https://example.org/help",
       Call::kShellExecute, L"https://example.org/help", L"(1155)"},
      {"OpenElevatedGoesThroughTheUsersExplorer", true, true, 2, L"https://example.org/help",
       Call::kWithToken, L"\\explorer.exe", L"(5)"},
      {"OpenElevatedWithNoShellIsRefused", true, false, 2, L"https://example.org/help", Call::kNone,
       L"", L"no desktop shell"},
      {"AProgramNotFound", false, true, 1, L"tavrel-no-such-program -x", Call::kNone, L"",
       L"tavrel-no-such-program was not found"},
      {"AnEmptyCommand", false, true, 1, L"  ", Call::kNone, L"", L"the command is empty"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen = {};
    g_elevated = c.elevated;
    g_shell = c.shell;
    std::wstring reason;
    EXPECT_FALSE(StartLaunch(c.verb, c.command, reason));
    EXPECT_EQ(g_seen.call, c.call);
    EXPECT_NE(reason.find(c.reason), std::wstring::npos) << std::string(reason.begin(), reason.end());
    if (c.call == Call::kNone) continue;
    const std::wstring started = c.started;
    ASSERT_GE(g_seen.application.size(), started.size());
    EXPECT_EQ(CompareStringOrdinal(g_seen.application.c_str() + g_seen.application.size() -
                                       started.size(),
                                   -1, started.c_str(), -1, TRUE),
              CSTR_EQUAL);
    EXPECT_EQ(CompareStringOrdinal(g_seen.directory.c_str(), -1, profile, -1, TRUE), CSTR_EQUAL)
        << "the working folder is the user's profile";
    if (c.call == Call::kShellExecute) {
      EXPECT_TRUE(g_seen.mask & SEE_MASK_FLAG_NO_UI) << "no box of the shell's while typing";
    }
    if (c.verb == 2 && c.call == Call::kWithToken) {
      EXPECT_NE(g_seen.commandLine.find(L"\"https://example.org/help\""), std::wstring::npos);
    }
  }
}

}  // namespace
