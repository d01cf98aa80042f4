// One activation step of the hook library in a host process (this one), for each form of
// application path that can answer for the host's program: resolve the window's program, look
// it up in an index of 10,000 records, publish. The three indexes hold the same records but for
// one: the host's full path, the host's file name, or neither (then "*" answers). Times in
// turns, in the same run; the ratios are against the activation answered by full path. The
// step runs on the loader thread of the library in the service; what a host pays per activation
// is ShellProc handing the window over (a look for the service's window, one posted message),
// measured last against the same figure.
//   scripts/wine-desktop run build/<dir>/bench/tracking_activation_bench.exe
#include <cstdio>
#include <string>
#include <vector>

#include "AppTracking.h"
#include "FolderPath.h"
#include "LibState.h"
#include "SchemeIndexFormat.h"
#include "TavrelLib.h"
#include "tracking_bench.h"

namespace {

void WriteIndex(const std::string& folder, std::vector<IndexRecord> records) {
  SortIndexRecords(records);
  const auto bytes = EncodeIndex(records);
  HANDLE f = CreateFileA((folder + kSchemeIndexName).c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int main() {
  constexpr int kRecords = 10000;
  constexpr int kActivations = 1000;
  constexpr int kRounds = 9;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string program = self;
  const std::string name = program.substr(program.find_last_of('\\') + 1);

  // The same mix as the look-up benchmark: full paths on two drives, names, one "*".
  std::vector<IndexRecord> base(kRecords - 1);
  for (int i = 0; i < kRecords - 1; ++i) {
    const std::string n = std::to_string(i * 7919 % 100003);
    const std::string app =
        i == 0       ? std::string("*")
        : i % 3 == 0 ? std::string(1, static_cast<char>('a' + i * 7 % 26)) + "tool" + n + ".exe"
                     : std::string(i % 3 == 1 ? "C:" : "D:") + "\\Program Files\\Vendor " + n +
                           "\\app" + n + ".exe";
    SetField(base[i].applicationPath, app);
    SetField(base[i].schemePath, "C:\\Schemes\\scheme" + std::to_string(i) + ".kbs");
  }
  const char* forms[] = {"by full path", "by program name", "for every other program"};
  std::string folders[3];
  for (int form = 0; form < 3; ++form) {
    folders[form] = bench::MakeTempFolder(("tavrel-activation-bench-" + std::to_string(form)).c_str());
    std::vector<IndexRecord> records = base;
    IndexRecord own{};
    SetField(own.applicationPath, form == 0 ? program : form == 1 ? name : "C:\\Other\\x.exe");
    SetField(own.schemePath, "C:\\Schemes\\own.kbs");
    records.push_back(own);
    WriteIndex(folders[form], records);
  }

  LoadLibState(GetModuleHandleA(nullptr));
  if (!Lib().block.IsMapped()) {
    std::printf("no shared block\n");
    return 1;
  }
  HWND window = CreateWindowExA(0, "STATIC", "activation bench", WS_OVERLAPPED, 0, 0, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
  double best[3] = {1e30, 1e30, 1e30};
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int form = 0; form < 3; ++form) {
      Lib().schemeFolder.SetPath(folders[form]);
      const double t0 = bench::Now();
      for (int i = 0; i < kActivations; ++i) RunActivationStep(window, true);
      best[form] = std::min(best[form], bench::Now() - t0);
      const std::string published = Lib().block.State().SchemePath();
      if (published != (form == 2 ? "C:\\Schemes\\scheme0.kbs" : "C:\\Schemes\\own.kbs")) ++wrong;
    }
  }
  // The hand-over, to a stand-in for the service's window; the block is left alone.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kActivationWindowClass;
  RegisterClassA(&wc);
  HWND receiver = CreateWindowExA(0, kActivationWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, wc.hInstance, nullptr);
  double handOver = 1e30;
  int handed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = bench::Now();
    for (int i = 0; i < kActivations; ++i) {
      ShellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(window), 0);
    }
    handOver = std::min(handOver, bench::Now() - t0);
    MSG m;
    while (PeekMessageA(&m, receiver, 0, 0, PM_REMOVE)) handed += m.message == kActivationMessage;
  }
  if (handed != kRounds * kActivations) ++wrong;

  std::printf("One activation step (resolve, look up in %d records, publish), best of "
              "%d rounds of %d\n",
              kRecords, kRounds, kActivations);
  if (wrong) std::printf("  WRONG SCHEMES PUBLISHED OR WINDOWS NOT HANDED OVER: %d\n", wrong);
  for (int form = 0; form < 3; ++form) {
    std::printf("  %-24s %8.2f us   ratio to full path %.2f\n", forms[form],
                best[form] / kActivations * 1e6, best[form] / best[0]);
  }
  std::printf("  %-24s %8.2f us   ratio to full path %.3f\n", "ShellProc in a host",
              handOver / kActivations * 1e6, handOver / best[0]);
  DestroyWindow(receiver);
  UnregisterClassA(kActivationWindowClass, wc.hInstance);
  DestroyWindow(window);
  for (const std::string& folder : folders) bench::RemoveFolder(folder);
  UnloadLibState();
  return wrong ? 1 : 0;
}
