// Key latency on the Wine desktop, run by hand:
//   scripts/wine-desktop run build/<dir>/bench/keys_latency_bench.exe [PRESSES [LIBRARY]]
// (LIBRARY: another build of TavrelLib.dll to measure, as a Windows path)
// A private copy of TavrelLib.dll with a scheme for the probe program; xdotool types. This
// program's own low-level hook, installed last and so called first, stamps each physical press;
// the probe stamps the key message it receives. Measured, in turns over several rounds:
//   1. press-to-probe latency with no second hook, with an empty low-level hook installed before
//      the stamping hook (it only calls CallNextHookEx: what Wine charges for any hook, the
//      floor), once on this thread and once on a thread of its own (as the library installs
//      its keyboard hook: the floor for a hook on another thread), and with StartHook's hooks
//      (the keys are unmapped);
//   2. the time inside the hooks after the stamping one (timed around its CallNextHookEx): the
//      empty hook's, and KeyboardProc's for unmapped presses and for a mapped chord, Ctrl+B ->
//      Home, Shift+End (ten synthesized events, each coming back through the hooks);
//   3. press-to-probe latency of a key held as another key (J as L: its press to the probe's
//      message of L) against unmapped K, in turns of the same run;
//   4. from a switch to the first mapped replay, with a warm disk: a second probe without a
//      scheme is brought to the front and gets a key (the keyboard side follows it), then the
//      first probe comes back, and Ctrl+B is pressed: the time from that press (stamped) to the
//      probe's message of the replayed Home; and, in rounds of their own, an unmapped K as the
//      first key after the switch (the activation step and the scheme read without a replay),
//      from its press to the probe's message of it.
//   4. the keyboard hook's watchdog: how often its thread wakes up per minute while keys are
//      typed (one every 100 ms) and while the keyboard is idle (counted by the library's test
//      seam, which this program turns on).
//   5. each kind against its floor, in turns: a hook on a thread of its own that swallows the
//      same physical events and sends exactly the events the library sends for them, in the
//      same calls, and does nothing else (what Wine charges for the hops of a hook thread and
//      for SendInput; the rest is ours): a mapped chord (Ctrl+B, its press to the probe's
//      Home, sixteen events with the taps that keep Ctrl from going up alone), a held key (J as L, its press to L), a key tapped or held (U: N tapped, O held):
//      a tap's release to the probe's N, and with U down a press of K (which decides it held)
//      to the probe's K; and the time inside KeyboardProc for U's undecided press.
// Ratios are against the empty hook, and in 5 against each kind's floor. Figures are printed,
// never judged.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keys_desktop.h"

using namespace keys_desktop;

namespace {

HHOOK g_hook = nullptr;
HHOOK g_emptyHook = nullptr;
std::uint16_t g_stampedVk = 0;
int g_depth = 0;
std::vector<long long> g_pressTimes;
std::vector<long long> g_insideTimes;
bool g_stampReleases = false;  // stamp the stamped key's releases instead of its presses

long long NowMicroseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<long long>(now.QuadPart * 1000000.0 / frequency.QuadPart);
}

LRESULT CALLBACK StampProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const bool stamped = code == HC_ACTION && g_depth == 0 && !(event->flags & LLKHF_INJECTED) &&
                       ((event->flags & LLKHF_UP) != 0) == g_stampReleases &&
                       event->vkCode == g_stampedVk;
  const long long start = NowMicroseconds();
  if (stamped) g_pressTimes.push_back(start);
  ++g_depth;  // the replay's own events come back in here, inside this call
  const LRESULT result = CallNextHookEx(g_hook, code, wParam, lParam);
  --g_depth;
  if (stamped) g_insideTimes.push_back(NowMicroseconds() - start);
  return result;
}

// The floor: a second hook that does nothing of its own.
LRESULT CALLBACK EmptyProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(g_emptyHook, code, wParam, lParam);
}

// A hook on a thread of its own (the empty one, or a floor), pumping its messages until told to
// quit; at the priority the library gives its hook thread.
HANDLE g_hookThread = nullptr;
DWORD g_hookThreadId = 0;
HOOKPROC g_threadProc = nullptr;
DWORD WINAPI OwnHookThread(void* ready) {
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, g_threadProc, GetModuleHandleA(nullptr), 0);
  SetEvent(static_cast<HANDLE>(ready));
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  if (hook) UnhookWindowsHookEx(hook);
  return 0;
}
void StartHookThread(HOOKPROC proc) {
  g_threadProc = proc;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_hookThread = CreateThread(nullptr, 0, OwnHookThread, ready, 0, &g_hookThreadId);
  WaitForSingleObject(ready, 5000);
  CloseHandle(ready);
}
void EndHookThread() {
  PostThreadMessageA(g_hookThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(g_hookThread, 5000);
  CloseHandle(g_hookThread);
}

// Runs xdotool in the background and pumps this thread's messages (the hooks run on it) until
// it is done.
void TypeWhilePumping(const std::string& arguments) {
  static unsigned count = 0;
  char marker[64];
  std::snprintf(marker, sizeof marker, "/tmp/tavrel-latency-%lu-%u", GetCurrentProcessId(),
                count++);
  const std::string script = "/usr/bin/xdotool " + arguments + "; : > " + marker;
  Process shell;
  if (!shell.Start(CommandLine({"/bin/sh", "-c", script}))) return;
  const std::string seen = WinPath(marker);
  const DWORD begin = GetTickCount();
  while (GetTickCount() - begin < 120000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES) break;
  }
  DeleteFileA(seen.c_str());
  // Let the last events reach the probe.
  for (int i = 0; i < 30; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
}

// The probe's key-down stamps for vk after line index from.
std::vector<long long> ProbeStamps(const std::string& log, const char* downLine, std::size_t from) {
  std::vector<long long> out;
  const std::vector<std::string> lines = ReadLines(log);
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(downLine, 0) != 0) continue;
    const std::size_t at = lines[i].find('@');
    if (at != std::string::npos) out.push_back(std::atoll(lines[i].c_str() + at + 1));
  }
  return out;
}

struct Stats {
  double median = 0, mean = 0, p90 = 0;
  std::size_t n = 0;
};
Stats Summarise(std::vector<long long> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = static_cast<double>(v[v.size() / 2]);
  s.p90 = static_cast<double>(v[v.size() * 9 / 10]);
  long long sum = 0;
  for (long long x : v) sum += x;
  s.mean = static_cast<double>(sum) / static_cast<double>(v.size());
  return s;
}
void Print(const char* what, const Stats& s) {
  std::printf("%-44s n=%-4zu median %8.1f us  mean %8.1f us  p90 %8.1f us\n", what, s.n, s.median,
              s.mean, s.p90);
}

// Types xdotool's arguments and pairs each stamped event of vk with the probe's message of the
// key it arrives as; the times inside the later hooks are left in g_insideTimes.
std::vector<long long> LatencyOf(const std::string& probeLog, const std::string& typed,
                                 std::uint16_t vk, const char* arrivesAs) {
  g_pressTimes.clear();
  g_insideTimes.clear();
  g_stampedVk = vk;
  const std::size_t from = ReadLines(probeLog).size();
  TypeWhilePumping(typed);
  if (arrivesAs == nullptr) return {};  // the times inside alone
  const std::vector<long long> arrived = ProbeStamps(probeLog, arrivesAs, from);
  std::vector<long long> latency;
  for (std::size_t i = 0; i < std::min(arrived.size(), g_pressTimes.size()); ++i)
    latency.push_back(arrived[i] - g_pressTimes[i]);
  if (arrived.size() != g_pressTimes.size())
    std::printf("  (stamped %zu presses, the probe got %zu)\n", g_pressTimes.size(),
                arrived.size());
  return latency;
}

// Presses a key (k unless told) n times; each press to the probe's message of what it arrives as.
std::vector<long long> Latency(const std::string& probeLog, int presses, char key = 'k',
                               const char* arrivesAs = "down 4B") {
  return LatencyOf(probeLog,
                   "type --delay 15 " + std::string(static_cast<std::size_t>(presses), key),
                   static_cast<std::uint16_t>(key - 'a' + 'A'), arrivesAs);
}

// --- the floor of each kind (5) ---

enum class Floor { kChord, kHeld, kTap, kHoldByKey };
Floor g_floor = Floor::kChord;
bool g_floorSourceDown = false, g_floorDecided = false;

void FloorSend(std::initializer_list<std::pair<WORD, bool>> events) {
  std::vector<INPUT> inputs;
  for (const auto& [vk, up] : events) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (vk == VK_HOME || vk == VK_END ? KEYEVENTF_EXTENDEDKEY : 0);
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Swallows what the library swallows, sends what it sends, in one call each time.
LRESULT CALLBACK FloorProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* e = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (code != HC_ACTION || (e->flags & LLKHF_INJECTED)) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  const bool up = (e->flags & LLKHF_UP) != 0;
  switch (g_floor) {
    case Floor::kChord:
      // What the library sends for Ctrl+B -> Home, Shift+End with the user's Ctrl held: each
      // target with Ctrl let go and pressed again, and a tap of an unused key (0xE8) before
      // each release of a Ctrl that went down with no key since.
      if (e->vkCode != 'B' || up) break;
      FloorSend({{0xE8, false}, {0xE8, true}, {VK_CONTROL, true}, {VK_HOME, false},
                 {VK_HOME, true}, {VK_CONTROL, false}, {0xE8, false}, {0xE8, true},
                 {VK_CONTROL, true}, {VK_SHIFT, false}, {VK_END, false}, {VK_END, true},
                 {VK_CONTROL, false}, {VK_SHIFT, true}, {0xE8, false}, {0xE8, true}});
      return 1;
    case Floor::kHeld:
      if (e->vkCode != 'J') break;
      FloorSend({{'L', up}});
      return 1;
    case Floor::kTap:
      if (e->vkCode != 'U') break;
      if (up) FloorSend({{'N', false}, {'N', true}});
      return 1;
    case Floor::kHoldByKey:
      if (e->vkCode == 'U') {
        if (up && g_floorDecided) FloorSend({{'O', true}});
        g_floorSourceDown = !up;
        g_floorDecided = false;
        return 1;
      }
      if (e->vkCode == 'K' && !up && g_floorSourceDown && !g_floorDecided) {
        g_floorDecided = true;
        FloorSend({{'O', false}, {'K', false}});
        return 1;
      }
      break;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void InstallStampHook() {
  if (g_hook) UnhookWindowsHookEx(g_hook);
  g_hook = SetWindowsHookExA(WH_KEYBOARD_LL, StampProc, GetModuleHandleA(nullptr), 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  TempFolder folder("keys-latency");
  const std::string dir = folder.Path();
  std::vector<KeyMapping> mappings(3);
  mappings[0].source = PackChord({'B', kModCtrl});
  mappings[0].targets = {PackChord({0x24, 0}), PackChord({0x23, kModShift})};
  // J acts as L while held.
  mappings[1].source = PackChord({'J', kModHeld});
  mappings[1].targets = {PackChord({'L', kModHeld})};
  // U types N tapped and acts as O held; its tap time far above the typing's pace.
  mappings[2].source = TapHoldSource({'U', 0});
  mappings[2].targets = TapHoldTargets({{'N', 0}, 'O', 1000});
  const std::string library = argc > 2 ? std::string(argv[2]) : WinPath(TAVREL_LIB_PATH);
  bool ready = CopyFileA(library.c_str(), (dir + "TavrelLib.dll").c_str(), FALSE);
  ready = ready &&
          CopyFileA(WinPath(TAVREL_PROBE_PATH).c_str(), (dir + "key_probe.exe").c_str(), FALSE);
  ready = ready &&
          CopyFileA(WinPath(TAVREL_PROBE_PATH).c_str(), (dir + "other_probe.exe").c_str(), FALSE);
  ready = ready && CreateDirectoryA((dir + "Schemes").c_str(), nullptr);
  ready = ready && WriteScheme(dir + "Schemes\\probe.kbs", dir + "key_probe.exe", mappings);
  if (!ready) {
    std::printf("set-up failed\n");
    return 1;
  }
  // The watchdog's wake-ups are counted through the test seam.
  SetEnvironmentVariableA("TAVREL_HOOK_TEST_SEAM", "1");
  HMODULE lib = LoadLibraryA((dir + "TavrelLib.dll").c_str());
  auto startHook =
      reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(lib, "StartHook")));
  auto endHook =
      reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(lib, "EndHook")));
  if (!startHook || !endHook) {
    std::printf("no TavrelLib exports\n");
    return 1;
  }

  // The service window, as the library expects one.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavrelService";
  RegisterClassA(&wc);
  CreateWindowA("TavrelService", "TavrelService", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                nullptr, wc.hInstance, nullptr);

  const std::string probeLog = dir + "probe.log";
  Process probe;
  probe.Start(CommandLine({dir + "key_probe.exe", probeLog, "--time"}));
  if (WaitForLine(probeLog, "ready", 15000) < 0) {
    std::printf("the probe did not come to the front\n");
    return 1;
  }

  // The three set-ups in turns, so that drift of the machine hits all alike.
  enum { kNoHook, kEmptyHook, kEmptyThreadHook, kOurHooks, kSetUps };
  std::vector<long long> latency[kSetUps], inside[kSetUps];
  constexpr int kRounds = 3;
  const int perRound = std::max(10, presses / kRounds);
  for (int round = 0; round < kRounds; ++round) {
    for (int step = 0; step < kSetUps; ++step) {
      const int setUp = (step + round) % kSetUps;
      if (setUp == kEmptyHook) {
        g_emptyHook = SetWindowsHookExA(WH_KEYBOARD_LL, EmptyProc, GetModuleHandleA(nullptr), 0);
      } else if (setUp == kEmptyThreadHook) {
        StartHookThread(EmptyProc);
      } else if (setUp == kOurHooks) {
        startHook();
      }
      InstallStampHook();  // last, so that it is called first
      // The first key after a start looks up the application in front: not part of the figure.
      if (setUp == kOurHooks) Latency(probeLog, 5);
      const std::vector<long long> l = Latency(probeLog, perRound);
      latency[setUp].insert(latency[setUp].end(), l.begin(), l.end());
      inside[setUp].insert(inside[setUp].end(), g_insideTimes.begin(), g_insideTimes.end());
      if (setUp == kEmptyHook) {
        UnhookWindowsHookEx(g_emptyHook);
        g_emptyHook = nullptr;
      } else if (setUp == kEmptyThreadHook) {
        EndHookThread();
      } else if (setUp == kOurHooks) {
        endHook();
      }
    }
  }
  const Stats without = Summarise(latency[kNoHook]);
  const Stats empty = Summarise(latency[kEmptyHook]);
  const Stats emptyThread = Summarise(latency[kEmptyThreadHook]);
  const Stats with = Summarise(latency[kOurHooks]);
  const Stats insideNothing = Summarise(inside[kNoHook]);
  const Stats insideEmpty = Summarise(inside[kEmptyHook]);
  const Stats insideEmptyThread = Summarise(inside[kEmptyThreadHook]);
  const Stats insideUnmapped = Summarise(inside[kOurHooks]);
  Print("press to probe, no second hook", without);
  Print("press to probe, empty hook (floor)", empty);
  Print("press to probe, empty hook on its own thread", emptyThread);
  Print("press to probe, TavrelLib hooks (unmapped)", with);
  Print("CallNextHookEx with no hook after it", insideNothing);
  Print("inside the empty hook", insideEmpty);
  Print("inside the empty hook on its own thread", insideEmptyThread);
  Print("inside KeyboardProc, unmapped press", insideUnmapped);

  startHook();
  InstallStampHook();
  Latency(probeLog, 5);
  g_pressTimes.clear();
  g_insideTimes.clear();
  g_stampedVk = 'B';
  const int chords = std::max(10, presses / 3);
  std::string keys = "keydown ctrl";
  for (int i = 0; i < chords; ++i) keys += " key --delay 15 b";
  keys += " keyup ctrl";
  TypeWhilePumping(keys);
  const Stats insideMapped = Summarise(g_insideTimes);
  Print("inside KeyboardProc, mapped Ctrl+B (10 events)", insideMapped);

  if (empty.median > 0 && insideEmpty.median > 0 && insideUnmapped.median > 0) {
    std::printf("ratio press to probe, unmapped with our hooks / empty hook: median %.2f, mean"
                " %.2f\n",
                with.median / empty.median, with.mean / empty.mean);
    std::printf("ratio press to probe, empty hook / no second hook (median): %.2f\n",
                empty.median / std::max(1.0, without.median));
    if (emptyThread.median > 0 && insideEmptyThread.median > 0) {
      std::printf("ratio press to probe, unmapped with our hooks / empty hook on its own thread:"
                  " median %.2f, mean %.2f\n",
                  with.median / emptyThread.median, with.mean / emptyThread.mean);
      std::printf("ratio time inside, unmapped KeyboardProc / empty hook on its own thread"
                  " (median): %.2f\n",
                  insideUnmapped.median / insideEmptyThread.median);
    }
    std::printf("ratio time inside, unmapped KeyboardProc / empty hook (median): %.2f\n",
                insideUnmapped.median / insideEmpty.median);
    std::printf("ratio time inside, mapped / unmapped KeyboardProc (median): %.1f\n",
                insideMapped.median / insideUnmapped.median);
  }

  // A key held as another key against an unmapped key, in turns, with the same hooks.
  {
    std::vector<long long> held, plain, heldInside;
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<long long> p = Latency(probeLog, perRound);
      const std::vector<long long> h = Latency(probeLog, perRound, 'j', "down 4C");
      plain.insert(plain.end(), p.begin(), p.end());
      held.insert(held.end(), h.begin(), h.end());
      heldInside.insert(heldInside.end(), g_insideTimes.begin(), g_insideTimes.end());
    }
    const Stats heldStats = Summarise(held), plainStats = Summarise(plain);
    Print("press to probe, J held as L (its L)", heldStats);
    Print("press to probe, unmapped K, same turns", plainStats);
    // Most of it is the one synthesized event's own way through the hooks.
    Print("inside KeyboardProc, J held as L", Summarise(heldInside));
    if (plainStats.median > 0) {
      std::printf("ratio press to probe, held key / unmapped key (median): %.2f, mean %.2f\n",
                  heldStats.median / plainStats.median, heldStats.mean / plainStats.mean);
    }
  }

  // From a switch to the first mapped replay.
  {
    const std::string otherLog = dir + "other.log";
    Process other;
    other.Start(CommandLine({dir + "other_probe.exe", otherLog, "--time"}));
    HWND probeWindow = FindProcessWindow(probe.Id(), "TavrelKeyProbe");
    std::vector<long long> switches, firstKeys;
    if (WaitForLine(otherLog, "ready", 15000) >= 0 && probeWindow != nullptr) {
      HWND otherWindow = FindProcessWindow(other.Id(), "TavrelKeyProbe");
      const int rounds = std::max(5, presses / 20);
      for (int i = 0; i < 2 * rounds; ++i) {
        const bool unmappedFirst = i % 2 == 1;
        std::size_t from = ReadLines(otherLog).size();
        PostMessageA(otherWindow, WM_APP + 1, 0, 0);
        if (WaitForLine(otherLog, "front", 5000, from) < 0) continue;
        g_stampedVk = 0;
        TypeWhilePumping("key --delay 15 k");
        from = ReadLines(probeLog).size();
        PostMessageA(probeWindow, WM_APP + 1, 0, 0);
        if (WaitForLine(probeLog, "front", 5000, from) < 0) continue;
        g_pressTimes.clear();
        if (unmappedFirst) {
          g_stampedVk = 'K';
          TypeWhilePumping("key --delay 15 k");
          const std::vector<long long> k = ProbeStamps(probeLog, "down 4B", from);
          if (!k.empty() && !g_pressTimes.empty()) firstKeys.push_back(k[0] - g_pressTimes[0]);
          continue;
        }
        g_stampedVk = 'B';
        TypeWhilePumping("keydown ctrl key b keyup ctrl");
        const std::vector<long long> home = ProbeStamps(probeLog, "down 24", from);
        if (!home.empty() && !g_pressTimes.empty()) switches.push_back(home[0] - g_pressTimes[0]);
      }
    }
    Print("switch, then first mapped press to its Home", Summarise(switches));
    Print("switch, then first key unmapped, press to probe", Summarise(firstKeys));
    if (empty.median > 0 && !switches.empty()) {
      std::printf("ratio first mapped replay after a switch / press to probe, empty hook (median):"
                  " %.1f\n",
                  Summarise(switches).median / empty.median);
    }
    if (with.median > 0 && !firstKeys.empty()) {
      std::printf("ratio first unmapped key after a switch / unmapped press, our hooks (median):"
                  " %.1f\n",
                  Summarise(firstKeys).median / with.median);
    }
    if (HWND w = FindProcessWindow(other.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
    other.WaitExit(5000);
  }

  // The watchdog's wake-ups per minute, typing and idle (a library without a watchdog has no
  // window to ask).
  {
    HWND watch = nullptr;
    while ((watch = FindWindowExA(HWND_MESSAGE, watch, "TavrelHookWatch", nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(watch, &owner);
      if (owner == GetCurrentProcessId()) break;
    }
    const UINT seam = RegisterWindowMessageA("TavrelHookTestSeam");
    auto wakeUps = [&] {
      DWORD_PTR count = 0;
      SendMessageTimeoutA(watch, seam, 3, 0, SMTO_NORMAL, 2000, &count);
      return static_cast<long long>(count);
    };
    if (watch != nullptr) {
      const int typed = std::max(50, presses);
      long long before = wakeUps();
      DWORD begin = GetTickCount();
      TypeWhilePumping("type --delay 100 " + std::string(static_cast<std::size_t>(typed), 'k'));
      double minutes = (GetTickCount() - begin) / 60000.0;
      // Less the two asks of the count, each a wake-up of its own.
      const double typing = static_cast<double>(wakeUps() - before - 1) / minutes;
      Sleep(5000);  // the looks after the last key
      before = wakeUps();
      begin = GetTickCount();
      const DWORD idleMs = 30000;
      while (GetTickCount() - begin < idleMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      }
      minutes = (GetTickCount() - begin) / 60000.0;
      const double idle = static_cast<double>(wakeUps() - before - 1) / minutes;
      std::printf("watchdog wake-ups per minute: typing (%d keys, one per 100 ms) %.1f, idle %.1f\n",
                  typed, typing, idle);
    } else {
      std::printf("watchdog wake-ups: this library has no watchdog\n");
    }
  }

  // Each kind against its floor, in turns.
  {
    struct Kind {
      const char* name;
      Floor floor;
      std::string typed;
      std::uint16_t vk;
      bool release;
      const char* arrivesAs;
    };
    const int n = std::max(10, presses / 6);
    auto repeat = [n](const std::string& one) {
      std::string all;
      for (int i = 0; i < n; ++i) all += (all.empty() ? "" : " ") + one;
      return all;
    };
    const Kind kinds[] = {
        {"mapped Ctrl+B, press to Home", Floor::kChord,
         "keydown ctrl " + repeat("key --delay 15 b") + " keyup ctrl", 'B', false, "down 24"},
        {"held J as L, press to L", Floor::kHeld, repeat("key --delay 15 j"), 'J', false,
         "down 4C"},
        // K between the taps: a press of U within the tap time after a tap is its repress.
        {"tapped U, release to N", Floor::kTap, repeat("key --delay 15 u key --delay 15 k"), 'U',
         true, "down 4E"},
        {"U held by K, K's press to K", Floor::kHoldByKey,
         repeat("keydown --delay 5 u key --delay 5 k keyup --delay 15 u"), 'K', false, "down 4B"},
    };
    for (const Kind& k : kinds) {
      std::vector<long long> ours, floor, oursInside, floorInside;
      for (int round = 0; round < kRounds; ++round) {
        g_stampReleases = k.release;
        std::vector<long long> l = LatencyOf(probeLog, k.typed, k.vk, k.arrivesAs);
        ours.insert(ours.end(), l.begin(), l.end());
        oursInside.insert(oursInside.end(), g_insideTimes.begin(), g_insideTimes.end());
        endHook();
        g_floor = k.floor;
        StartHookThread(FloorProc);
        InstallStampHook();
        l = LatencyOf(probeLog, k.typed, k.vk, k.arrivesAs);
        floor.insert(floor.end(), l.begin(), l.end());
        floorInside.insert(floorInside.end(), g_insideTimes.begin(), g_insideTimes.end());
        EndHookThread();
        g_stampReleases = false;
        startHook();
        InstallStampHook();
        Latency(probeLog, 5);  // the first key after a start looks the application up
      }
      const Stats o = Summarise(ours), f = Summarise(floor);
      std::printf("%s\n", k.name);
      Print("  TavrelLib", o);
      Print("  its floor", f);
      Print("  inside the hooks, TavrelLib", Summarise(oursInside));
      Print("  inside the hooks, its floor", Summarise(floorInside));
      if (f.median > 0) {
        std::printf("  ratio TavrelLib / floor: median %.2f, mean %.2f\n", o.median / f.median,
                    o.mean / f.mean);
      }
    }
    // U's undecided press: swallowed, a timer set, nothing sent.
    LatencyOf(probeLog, repeat("key --delay 15 u key --delay 15 k"), 'U', nullptr);
    const Stats undecided = Summarise(g_insideTimes);
    Print("inside KeyboardProc, U's undecided press", undecided);
    if (insideUnmapped.median > 0) {
      std::printf("ratio time inside, undecided press / unmapped press (median): %.2f\n",
                  undecided.median / insideUnmapped.median);
    }
  }

  // What the per-event platform calls cost here, one at a time.
  {
    constexpr int kCalls = 2000;
    long long start = NowMicroseconds();
    for (int i = 0; i < kCalls; ++i) GetForegroundWindow();
    const double foreground = static_cast<double>(NowMicroseconds() - start) / kCalls;
    start = NowMicroseconds();
    for (int i = 0; i < kCalls; ++i) GetKeyState(VK_CONTROL);
    const double keyState = static_cast<double>(NowMicroseconds() - start) / kCalls;
    BYTE state[256];
    start = NowMicroseconds();
    for (int i = 0; i < kCalls; ++i) GetKeyboardState(state);
    const double keyboardState = static_cast<double>(NowMicroseconds() - start) / kCalls;
    std::printf("GetForegroundWindow %.2f us, GetKeyState %.2f us, GetKeyboardState %.2f us per"
                " call\n",
                foreground, keyState, keyboardState);
  }

  endHook();
  if (g_hook) UnhookWindowsHookEx(g_hook);
  if (HWND w = FindProcessWindow(probe.Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
  probe.WaitExit(5000);
  FreeLibrary(lib);
  return 0;
}
