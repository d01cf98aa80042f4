// What TavrelLib.dll costs every program it is loaded into, on the Wine desktop, run by hand:
//   scripts/wine-desktop run build/<dir>/bench/lib_footprint_bench.exe [ROUNDS]
// A private copy of the library with 1,000 schemes, whose index StartHook builds (the hooks are
// removed again at once; the block keeps the module path, as it does for every host the shell
// hook enters). Measured, each as a ratio against the same run's baseline:
//   1. private memory of a small window program (lib_footprint_host.exe) that loads nothing
//      (the baseline), an empty library linked as ours is (what any library costs), and
//      TavrelLib.dll: RssAnon of the Wine process, read from /proc, the median of ROUNDS runs
//      of each, in turns;
//   2. the heap each library allocates at load: bytes in use in all heaps of the host before and
//      after LoadLibrary (the host that loads nothing counts the same two moments);
//   3. one activation, ShellProc from entry to return in this process while the hooks run here
//      (as in the service, whose loader thread then does the look-up), for an application found
//      in the index and for one that is not (the two alternate), against the floor of taking the
//      module snapshot alone; a repeated activation of the published application; and, for
//      comparison, the image name query that the look-up asks first.
//   4. the library's size on disk.
// Figures are printed, never judged.
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

constexpr int kSchemes = 1000;

double NowMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// RssAnon (KiB) of the Wine processes whose command line holds tag; 0 when none was found.
double RssAnonKiB(const std::string& tag) {
  const std::string out = "/tmp/tavrel-footprint-rss-" + std::to_string(GetCurrentProcessId());
  // The brackets keep the pattern from matching the shell that runs the search.
  std::string pattern = "[";
  pattern += tag[0];
  pattern += ']';
  pattern += tag.c_str() + 1;
  RunUnix("for p in $(pgrep -f '" + pattern +
          "'); do grep RssAnon /proc/$p/status; done | awk '{ s += $2 } END { print s + 0 }' > " +
          out);
  const std::string seen = WinPath(out);
  double kib = 0;
  if (FILE* f = std::fopen(seen.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &kib) != 1) kib = 0;
    std::fclose(f);
  }
  DeleteFileA(seen.c_str());
  return kib;
}

enum class Load { Nothing, EmptyLibrary, TavrelLib };
constexpr const char* kLoadNames[] = {"nothing", "empty", "tavrel"};

struct HostFigures {
  bool ok = false;
  double rssKiB = 0;
  double heapBefore = 0, heapAfter = 0;
};

// One run of the host; the result file's name is the tag by which its Wine process is found.
HostFigures RunHost(const std::string& dir, Load load, int round) {
  HostFigures f;
  const std::string tag = std::string("footprint-") + kLoadNames[static_cast<int>(load)] + "-" +
                          std::to_string(round);
  const std::string result = dir + tag + ".txt";
  Process host;
  const std::string program = dir + "lib_footprint_host.exe";
  const std::string line =
      load == Load::Nothing        ? CommandLine({program, result})
      : load == Load::EmptyLibrary ? CommandLine({program, result, dir + "lib_footprint_empty.dll"})
                                   : CommandLine({program, result, dir + "TavrelLib.dll"});
  if (!host.Start(line)) return f;
  if (WaitForLine(result, "ready", 30000) < 0) {
    std::printf("  the host (%s) did not get ready\n", tag.c_str());
    return f;
  }
  const std::vector<std::string> lines = ReadLines(result);
  if (lines.empty() ||
      std::sscanf(lines[0].c_str(), "heap %lf %lf", &f.heapBefore, &f.heapAfter) != 2) {
    return f;
  }
  f.rssKiB = RssAnonKiB(tag);
  f.ok = f.rssKiB > 0;
  if (HWND w = FindProcessWindow(host.Id(), "TavrelFootprintHost")) PostMessageA(w, WM_CLOSE, 0, 0);
  host.WaitExit(10000);
  return f;
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

using HookProc = LRESULT(CALLBACK*)(int, WPARAM, LPARAM);

template <class T>
T Export(HMODULE lib, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// The part of an activation that needs no library: the module snapshot of the window's process.
void SnapshotOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  Module32First(snapshot, &entry);
  CloseHandle(snapshot);
}

// For comparison: the executable's path from the image name, one query.
void ImageNameOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return;
  char name[MAX_PATH];
  DWORD size = sizeof name;
  QueryFullProcessImageNameA(process, 0, name, &size);
  CloseHandle(process);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  TempFolder folder("tavrel-footprint");
  const std::string dir = folder.Path();

  char self[MAX_PATH];
  const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
  bool ready = selfLength > 0 && selfLength < MAX_PATH;
  ready = ready && CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir + "TavrelLib.dll").c_str(),
                             FALSE);
  ready = ready && CopyFileA(WinPath(TAVREL_EMPTY_LIB_PATH).c_str(),
                             (dir + "lib_footprint_empty.dll").c_str(), FALSE);
  ready = ready && CopyFileA(WinPath(TAVREL_HOST_PATH).c_str(),
                             (dir + "lib_footprint_host.exe").c_str(), FALSE);
  ready = ready && CreateDirectoryA((dir + "Schemes").c_str(), nullptr);
  // 1,000 schemes; one of them is this program's, so that its window is found.
  std::vector<KeyMapping> mappings(1);
  mappings[0].source = PackChord({'B', kModCtrl});
  mappings[0].targets = {PackChord({0x24, 0})};
  for (int i = 0; ready && i < kSchemes; ++i) {
    const std::string app = i == kSchemes / 2
                                ? std::string(self)
                                : "C:\\Program Files\\Vendor " + std::to_string(i * 7919 % 100003) +
                                      "\\app.exe";
    ready = WriteScheme(dir + "Schemes\\s" + std::to_string(i) + ".kbs", app, mappings);
  }
  if (!ready) {
    std::printf("set-up failed\n");
    return 1;
  }

  HANDLE libFile = CreateFileA((dir + "TavrelLib.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD libSize = GetFileSize(libFile, nullptr);
  CloseHandle(libFile);

  HMODULE lib = LoadLibraryA((dir + "TavrelLib.dll").c_str());
  auto startHook = Export<void (*)()>(lib, "StartHook");
  auto endHook = Export<void (*)()>(lib, "EndHook");
  auto shellProc = Export<HookProc>(lib, "ShellProc");
  if (!startHook || !endHook || !shellProc) {
    std::printf("no TavrelLib exports\n");
    return 1;
  }
  startHook();  // module path into the block, scheme folder, index of the 1,000 schemes
  endHook();

  // 1 and 2: the three hosts in turns, the order turning with each round.
  std::vector<double> rss[3], heap[3];
  for (int r = 0; r < rounds; ++r) {
    for (int which = 0; which < 3; ++which) {
      const int kind = (which + r) % 3;
      const HostFigures f = RunHost(dir, static_cast<Load>(kind), r);
      if (!f.ok) {
        std::printf("  round %d: no figures from the host loading %s\n", r, kLoadNames[kind]);
        continue;
      }
      rss[kind].push_back(f.rssKiB);
      heap[kind].push_back(f.heapAfter - f.heapBefore);
    }
  }
  std::printf("TavrelLib.dll on disk: %lu bytes (%.1f KiB)\n", libSize, libSize / 1024.0);
  const double base = Median(rss[0]);
  std::printf("host private memory, RssAnon, median of %d runs each:\n", rounds);
  const char* labels[] = {"host loading nothing (baseline)", "host loading an empty library",
                          "host loading TavrelLib.dll"};
  for (int kind = 0; kind < 3; ++kind) {
    const double m = Median(rss[kind]);
    std::printf("  %-34s %6.0f KiB  +%4.0f KiB  ratio %.3f\n", labels[kind], m, m - base,
                base > 0 ? m / base : 0.0);
  }
  std::printf("heap in use, grown across LoadLibrary (median bytes): nothing %.0f, empty library"
              " %.0f, TavrelLib.dll %.0f\n",
              Median(heap[0]), Median(heap[1]), Median(heap[2]));

  // 3: activations in this process, of its own window (in the index) and of a host's window
  // (not in it).
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavrelFootprintBench";
  RegisterClassA(&wc);
  HWND own = CreateWindowA(wc.lpszClassName, "footprint bench", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                           nullptr, nullptr, wc.hInstance, nullptr);
  Process other;
  const std::string otherResult = dir + "footprint-other.txt";
  other.Start(CommandLine({dir + "lib_footprint_host.exe", otherResult}));
  HWND foreign = nullptr;
  if (WaitForLine(otherResult, "ready", 30000) >= 0) {
    foreign = FindProcessWindow(other.Id(), "TavrelFootprintHost");
  }
  if (!own || !foreign) {
    std::printf("no windows to activate\n");
    return 1;
  }
  startHook();
  constexpr int kActivations = 300;
  std::vector<double> found, missing, repeated, snapshot, imageName;
  for (int i = 0; i < kActivations; ++i) {
    double t0 = NowMicroseconds();
    shellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(own), 0);
    found.push_back(NowMicroseconds() - t0);
    t0 = NowMicroseconds();
    shellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(own), 0);
    repeated.push_back(NowMicroseconds() - t0);
    t0 = NowMicroseconds();
    shellProc(HSHELL_WINDOWACTIVATED, reinterpret_cast<WPARAM>(foreign), 0);
    missing.push_back(NowMicroseconds() - t0);
    t0 = NowMicroseconds();
    SnapshotOf(own);
    snapshot.push_back(NowMicroseconds() - t0);
    t0 = NowMicroseconds();
    ImageNameOf(own);
    imageName.push_back(NowMicroseconds() - t0);
  }
  const double floor = std::max(0.01, Median(snapshot));
  std::printf("one activation, ShellProc entry to return, index of %d records (median of %d):\n",
              kSchemes, kActivations);
  std::printf("  %-40s %8.1f us\n", "module snapshot alone (floor)", Median(snapshot));
  std::printf("  %-40s %8.1f us  ratio %.2f\n", "application in the index (publish)",
              Median(found), Median(found) / floor);
  std::printf("  %-40s %8.1f us  ratio %.2f\n", "application not in it (withdraw)",
              Median(missing), Median(missing) / floor);
  std::printf("  %-40s %8.1f us  ratio %.2f\n", "the published application again",
              Median(repeated), Median(repeated) / floor);
  std::printf("  %-40s %8.1f us  ratio %.2f\n", "(the image name query alone)", Median(imageName),
              Median(imageName) / floor);

  endHook();
  if (HWND w = FindProcessWindow(other.Id(), "TavrelFootprintHost")) PostMessageA(w, WM_CLOSE, 0, 0);
  other.WaitExit(10000);
  DestroyWindow(own);
  FreeLibrary(lib);
  return 0;
}
