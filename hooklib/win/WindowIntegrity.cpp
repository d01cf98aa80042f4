#include "WindowIntegrity.h"

#include <cstdint>

#include "WinHandle.h"

namespace {

// The RID of a process token's mandatory label (SECURITY_MANDATORY_MEDIUM_RID and the like),
// or false.
bool TokenIntegrity(HANDLE process, DWORD& level) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
  UniqueKernelHandle token(raw);
  // The label and its SID, which the call writes behind it.
  alignas(TOKEN_MANDATORY_LABEL) std::uint8_t buffer[sizeof(TOKEN_MANDATORY_LABEL) +
                                                     SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
    return false;
  }
  const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
  if (sid == nullptr || !IsValidSid(sid)) return false;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return false;
  level = *GetSidSubAuthority(sid, count - 1);
  return true;
}

}  // namespace

bool HookCannotHear(HWND window) {
  DWORD processId = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0 || processId == 0) {
    return false;
  }
  // This process's own level may change only by a restart; it is asked again each time all the
  // same, as it costs no more than the window's.
  DWORD own = 0, theirs = 0;
  if (!TokenIntegrity(GetCurrentProcess(), own)) return false;
  if (processId == GetCurrentProcessId()) return false;
  UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process || !TokenIntegrity(process.Get(), theirs)) return false;
  return theirs > own;
}
