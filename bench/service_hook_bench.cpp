// The service's costs on the Wine desktop, run by hand:
//   scripts/wine-desktop run build/<dir>/bench-bin/service_hook_bench.exe
// 1. Time spent inside the keyboard hook for a mapped chord (F7 -> Y), per physical press,
//    without a service window (baseline: the notifications find nobody) and with the service's
//    window switching its tray icon on 1025 and 1026. A low-level hook of this program, set
//    after the library's, is called first and times the library's hook around CallNextHookEx.
// 2. The real TavrelService.exe's private bytes after start and after 1,000 and 2,000 replays.
#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "HookControl.h"
#include "SchemeFormat.h"
#include "ServiceProgram.h"
#include "service_e2e_support.h"

namespace {

constexpr int kPresses = 300;
HHOOK g_timer = nullptr;
int g_depth = 0;
std::vector<double> g_samples;
LARGE_INTEGER g_frequency;

// Times only the outermost call for a physical F7 press: the replay's own events come back
// into the hooks re-entrantly and are part of the press's cost.
LRESULT CALLBACK TimingProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  bool timed = code == HC_ACTION && g_depth == 0 && event->vkCode == VK_F7 &&
               !(event->flags & (LLKHF_INJECTED | LLKHF_UP));
  ++g_depth;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  LRESULT result = CallNextHookEx(g_timer, code, wParam, lParam);
  QueryPerformanceCounter(&end);
  --g_depth;
  if (timed) {
    g_samples.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 /
                        static_cast<double>(g_frequency.QuadPart));
  }
  return result;
}

struct Figures {
  double median = 0, max = 0, mean = 0;
  std::size_t count = 0;
};

Figures Summarise(std::vector<double> v) {
  Figures f;
  f.count = v.size();
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.median = v[v.size() / 2];
  f.max = v.back();
  double sum = 0;
  for (double x : v) sum += x;
  f.mean = sum / static_cast<double>(v.size());
  return f;
}

Figures TimePresses(e2e::Probe& probe) {
  g_samples.clear();
  StartHook();
  g_timer = SetWindowsHookExW(WH_KEYBOARD_LL, TimingProc, GetModuleHandleW(nullptr), 0);
  probe.Focus();
  e2e::RunUnix("/usr/bin/xdotool key --delay 20 --repeat " + std::to_string(kPresses) + " F7");
  e2e::Pump(500);
  UnhookWindowsHookEx(g_timer);
  EndHook();
  return Summarise(g_samples);
}

// Private bytes as Windows counts them (PagefileUsage equals PrivateUsage). Under Wine the call
// answers for the calling process only, so for another process the Unix side is asked: the
// resident anonymous memory (RssAnon) of the process whose command line names the folder.
SIZE_T PrivateBytes(HANDLE process, const std::string& folderTag) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, &counters, sizeof counters) && counters.PagefileUsage != 0) {
    return counters.PagefileUsage;
  }
  std::string out = "/tmp/tavrel-bench-mem-" + std::to_string(GetCurrentProcessId());
  e2e::RunUnix("for p in $(pgrep -f " + folderTag +
               "); do grep RssAnon /proc/$p/status; done | awk '{ s += $2 } END { print s }' > " +
               out);
  std::string seen = "Z:" + out;
  for (char& c : seen) {
    if (c == '/') c = '\\';
  }
  FILE* f = std::fopen(seen.c_str(), "r");
  if (!f) return 0;
  unsigned long kib = 0;
  if (std::fscanf(f, "%lu", &kib) != 1) kib = 0;
  std::fclose(f);
  DeleteFileA(seen.c_str());
  return static_cast<SIZE_T>(kib) * 1024;
}

void WriteScheme(const std::string& schemes) {
  std::vector<std::uint8_t> bytes =
      EncodeSchemeBytes(e2e::OwnPath(), {{PackChord({VK_F7, 0}), {PackChord({'Y', 0})}, "F7"}});
  CreateDirectoryA(schemes.c_str(), nullptr);
  FILE* f = std::fopen((schemes + "\\bench.kbs").c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main() {
  QueryPerformanceFrequency(&g_frequency);
  // The library in this program takes its scheme folder from its own place: beside this program.
  WriteScheme(e2e::ProgramDir() + "Schemes");

  e2e::Probe probe;
  Figures baseline = TimePresses(probe);
  HWND window = CreateServiceWindow(GetModuleHandleW(nullptr));
  if (!window) {
    std::printf("no service window\n");
    return 1;
  }
  e2e::Pump(500);
  Figures icon = TimePresses(probe);
  DestroyWindow(window);
  e2e::Pump(200);

  std::printf("time inside the keyboard hook per mapped press (F7 -> Y), microseconds:\n");
  std::printf("  %-34s n=%zu median %.0f  max %.0f  mean %.0f\n", "no service window (baseline)",
              baseline.count, baseline.median, baseline.max, baseline.mean);
  std::printf("  %-34s n=%zu median %.0f  max %.0f  mean %.0f\n", "service window, icon switching",
              icon.count, icon.median, icon.max, icon.mean);
  if (baseline.median > 0 && baseline.max > 0) {
    std::printf("  ratio to baseline: median %.1fx, max %.1fx\n", icon.median / baseline.median,
                icon.max / baseline.max);
  }

  // The real service, in a folder of its own, replaying into the probe of this program.
  e2e::ServiceFolder folder("tavrel-service-bench");
  WriteScheme(folder.Path() + "Schemes");
  e2e::RunningService service(folder.Path());
  e2e::Pump(1000);
  // The brackets keep the pattern from matching the shell that runs the search.
  const std::string tag = "[t]avrel-service-bench";
  SIZE_T atStart = PrivateBytes(service.Process(), tag);
  SIZE_T after[2] = {};
  for (SIZE_T& figure : after) {
    probe.Focus();
    e2e::RunUnix("/usr/bin/xdotool key --delay 15 --repeat 1000 F7");
    e2e::Pump(1000);
    figure = PrivateBytes(service.Process(), tag);
  }
  std::printf(
      "TavrelService.exe private bytes: after start %zu KiB, after 1,000 replays %zu KiB"
      " (%.3fx), after 2,000 %zu KiB (%.3fx)\n",
      atStart / 1024, after[0] / 1024,
      atStart ? static_cast<double>(after[0]) / static_cast<double>(atStart) : 0.0, after[1] / 1024,
      atStart ? static_cast<double>(after[1]) / static_cast<double>(atStart) : 0.0);
  std::printf("Y keys the probe received: %d\n", probe.Downs('Y'));
  return 0;
}
