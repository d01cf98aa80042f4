// The differential soak on the Wine desktop: a host links TavrelLib.dll as the service does and
// runs its hooks; three probe programs (two with schemes of their own, one with none) record
// every key message with the modifier state they saw; xdotool types a reproducible sequence of
// key actions and clicks between the probes; the reference model predicts what each probe must
// receive, and the run compares.
//
//   soak_test.exe [--presses N] [--switches M] [--seed S] [--from A] [--every-form]
//
// --every-form names probe 1's program by its file name alone and gives every other program,
// probe 2 among them, a scheme "*"; the model gives each probe the scheme of the first form
// that names it.
//
// --from A types the plan from its action A on (a switch with all keys up, as a failure's
// report names one),
// so that a failure deep into a long run can be replayed in seconds; only what is predicted
// from there on is compared.
//
// Exit code 0 when every probe got exactly the predicted messages, no modifier is left down,
// 1025 and 1026 arrived as often as predicted, and the host's handle count
// and memory are back where they were after the first switches; 1 otherwise, with the seed, the
// position, the last actions and both sequences printed.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "keys_desktop.h"
#include "soak_model.h"

using namespace keys_desktop;

namespace {

constexpr int kProbeLeft = 10, kProbeStep = 340, kProbeTop = 100;

struct Options {
  std::size_t presses = 2000;
  std::size_t switches = 200;
  std::uint32_t seed = 1;
  std::size_t from = 0;
  bool everyForm = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--every-form") {
      o.everyForm = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const unsigned long v = std::strtoul(argv[++i], nullptr, 10);
    if (a == "--presses") {
      o.presses = v;
    } else if (a == "--switches") {
      o.switches = v;
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(v);
    } else if (a == "--from") {
      o.from = v;
    } else {
      return false;
    }
  }
  return o.presses > 0;
}

// A log another process appends to, read on from where the last look stopped: the key lines
// as the model writes them, and a count of lines by their first word.
class LogTail {
 public:
  explicit LogTail(std::string path) : path_(std::move(path)) {}

  const std::vector<std::string>& Keys() {
    Poll();
    return keys_;
  }
  // The releases of the sentinel key (F11, which no plan types) that arrived.
  std::size_t Sentinels() {
    Poll();
    return sentinels_;
  }
  std::size_t Count(const std::string& word) {
    Poll();
    std::size_t n = 0;
    for (const auto& [w, c] : words_) {
      if (w == word) n = c;
    }
    return n;
  }

 private:
  void Poll() {
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at;
    at.QuadPart = offset_;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      offset_ += got;
      partial_.append(buffer, got);
    }
    CloseHandle(file);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
      Line(partial_.substr(start, end - start));
    }
    partial_.erase(0, start);
  }

  void Line(const std::string& l) {
    const std::string word = l.substr(0, l.find(' '));
    bool known = false;
    for (auto& [w, c] : words_) {
      if (w == word) {
        ++c;
        known = true;
      }
    }
    if (!known) words_.push_back({word, 1});
    if (l.rfind("char ", 0) == 0) {
      std::string character(1, 'C');
      character.append(l, 5, std::string::npos);
      keys_.push_back(character);
      return;
    }
    const bool sys = l.rfind("sys", 0) == 0;
    const std::string rest = sys ? l.substr(3) : l;
    if (rest.rfind("down 7A", 0) == 0) return;
    if (rest.rfind("up 7A", 0) == 0) {
      ++sentinels_;
      return;
    }
    char kind;
    if (rest.rfind("down ", 0) == 0) {
      kind = 'D';
    } else if (rest.rfind("up ", 0) == 0) {
      kind = 'U';
    } else {
      return;
    }
    keys_.push_back(kind + rest.substr(rest.find(' ') + 1));
  }

  std::string path_;
  long long offset_ = 0;
  std::string partial_;
  std::vector<std::string> keys_;
  std::vector<std::pair<std::string, std::size_t>> words_;
  std::size_t sentinels_ = 0;
};

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD begin = GetTickCount();
  while (!done()) {
    if (GetTickCount() - begin > timeoutMs) return done();
    Sleep(10);
  }
  return true;
}

// The host's handle count and private bytes (KiB), as it reports them itself.
struct Footprint {
  unsigned long handles = 0;
  unsigned long long kib = 0;
};
bool Measure(HWND host, LogTail& hostTail, const std::string& hostLog, Footprint& f) {
  const std::size_t before = hostTail.Count("footprint");
  PostMessageA(host, WM_APP + 3, 0, 0);
  if (!WaitUntil([&] { return hostTail.Count("footprint") > before; }, 10000)) return false;
  for (const std::string& l : ReadLines(hostLog)) {
    if (l.rfind("footprint", 0) == 0) std::sscanf(l.c_str(), "footprint %lu %llu", &f.handles, &f.kib);
  }
  return true;
}

std::size_t g_retries = 0;

// The keys that act as other keys while held stay down across a click between probes, which
// may take longer than the X server waits before it repeats a key; a repeat would be one more
// press of the target. Their repeat is off for the run (per key, on this desktop's X server).
bool SetHeldKeysRepeat(bool on) {
  const std::string mode = on ? "1" : "0";
  std::string script =
      "import ctypes; x = ctypes.cdll.LoadLibrary(\"libX11.so.6\"); "
      "x.XOpenDisplay.restype = ctypes.c_void_p; d = ctypes.c_void_p(x.XOpenDisplay(None)); "
      "C = type(\"C\", (ctypes.Structure,), {\"_fields_\": [(n, ctypes.c_int) for n in "
      "(\"click\", \"bell\", \"pitch\", \"duration\", \"led\", \"led_mode\", \"key\", "
      "\"repeat\")]}); ";
  for (const char* key : {"72", "73", "74", "75"}) {
    script += "x.XChangeKeyboardControl(d, 0xC0, ctypes.byref(C(key=" + std::string(key) +
              ", repeat=" + mode + "))); ";
  }
  script += "x.XCloseDisplay(d)";
  return RunUnix("python3 -c '" + script + "'");
}

// Wine brings its key state in line with the X server's when a window takes the focus, for
// keys the hook swallowed too: a key held as another across a click is then down for Wine, and
// its swallowed release never takes it up again. Windows has no such second state. Before the
// run and after it, while no hook of ours runs, such keys are let go, so that no run starts
// with the keys of the one before.
void ReleaseStuckKeys() {
  std::vector<INPUT> ups;
  for (int vk = 8; vk < 256; ++vk) {
    if (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL || !(GetAsyncKeyState(vk) & 0x8000)) {
      continue;
    }
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(vk);
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    ups.push_back(in);
  }
  if (!ups.empty()) SendInput(static_cast<UINT>(ups.size()), ups.data(), sizeof(INPUT));
}

bool IsCleanSwitch(const soak::Plan& plan, std::size_t at) {
  return plan.actions[at].kind == soak::Action::kSwitch && plan.actions[at].clean;
}

// Runs xdotool; when it does not finish and nothing it should have typed arrived, the shell was
// never started (Wine was seen to drop one such start in thousands): once more, then give up.
bool Type(const std::string& args, const std::function<bool()>& nothingArrived, std::size_t at) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (RunUnix("/usr/bin/xdotool " + args)) return true;
    if (!nothingArrived()) break;
    ++g_retries;
  }
  std::printf("FAIL: xdotool did not finish at action %zu\n", at);
  return false;
}

void PrintAround(const char* title, const std::vector<std::string>& lines, std::size_t at) {
  std::printf("  %s:", title);
  const std::size_t from = at > 10 ? at - 10 : 0;
  for (std::size_t i = from; i < lines.size() && i < at + 6; ++i) {
    std::printf("%s%s", i == at ? "  >>" : " ", lines[i].c_str());
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: soak_test.exe [--presses N] [--switches M] [--seed S] [--from A] "
                 "[--every-form]\n");
    return 2;
  }
  const soak::Plan plan = soak::Generate(o.seed, o.presses, o.switches);
  // Every clean switch comes with all keys up, so the run can start at any of them.
  if (o.from > 0 && (o.from >= plan.actions.size() || !IsCleanSwitch(plan, o.from))) {
    std::fprintf(stderr, "soak_test.exe: action %zu is not a switch of this plan with all keys up\n",
                 o.from);
    return 2;
  }
  TempFolder folder("soak");
  const std::string dir = folder.Path();
  if (dir.empty()) return 1;
  bool ok = CopyFileA(WinPath(TAVREL_LIB_PATH).c_str(), (dir + "TavrelLib.dll").c_str(), FALSE) &&
            CopyFileA("keys_host.exe", (dir + "keys_host.exe").c_str(), FALSE) &&
            CreateDirectoryA((dir + "Schemes").c_str(), nullptr) &&
            CreateDirectoryA((dir + "probes").c_str(), nullptr);
  std::string exe[soak::kProbes], log[soak::kProbes];
  for (int p = 0; p < soak::kProbes; ++p) {
    // In a folder of their own: the programs beside the scheme folder take no scheme for "*".
    exe[p] = dir + "probes\\probe" + std::to_string(p) + ".exe";
    log[p] = dir + "probe" + std::to_string(p) + ".log";
    ok = ok && CopyFileA("key_probe.exe", exe[p].c_str(), FALSE);
  }
  const std::vector<soak::SchemeFile> files = soak::SchemeFiles(exe, o.everyForm);
  for (std::size_t f = 0; f < files.size(); ++f) {
    ok = ok && WriteScheme(dir + "Schemes\\scheme" + std::to_string(f) + ".kbs",
                           files[f].application, files[f].mappings);
  }
  const soak::Prediction predicted = soak::Predict(plan, files, exe);
  std::printf("soak: seed %u, %zu presses, %zu switches, %zu actions, %zu replays predicted%s\n",
              o.seed, plan.presses, plan.switches, plan.actions.size(), predicted.replays,
              o.everyForm ? ", schemes by full path, by name and for every other program" : "");
  std::fflush(stdout);
  if (!ok) {
    std::printf("FAIL: cannot set up %s\n", dir.c_str());
    return 1;
  }

  ReleaseStuckKeys();
  if (!SetHeldKeysRepeat(false)) {
    std::printf("FAIL: cannot turn the repeat of F6 to F9 off\n");
    return 1;
  }
  struct RepeatBack {
    ~RepeatBack() { SetHeldKeysRepeat(true); }
  } repeatBack;
  Process host;
  const std::string hostLog = dir + "host.log";
  if (!host.Start(CommandLine({dir + "keys_host.exe", hostLog})) ||
      WaitForLine(hostLog, "ready 1", 15000) < 0) {
    std::printf("FAIL: the host did not start its hooks\n");
    return 1;
  }
  Process probes[soak::kProbes];
  for (int p = 0; p < soak::kProbes; ++p) {
    const int x = kProbeLeft + p * kProbeStep;
    if (!probes[p].Start(CommandLine({exe[p], log[p], "--state", "--quiet", "--chars", "--pos",
                                      std::to_string(x), std::to_string(kProbeTop)})) ||
        WaitForLine(log[p], "ready", 15000) < 0) {
      std::printf("FAIL: probe %d did not start\n", p);
      return 1;
    }
  }

  // Types the actions up to each switch; waits until the probe in front holds every message
  // predicted so far (Wine hands a queued key message to whichever window has the focus when
  // it is read, so a click must not overtake the keys before it); clicks; waits until the
  // probe clicked has the keyboard focus.
  const DWORD begin = GetTickCount();
  Footprint before;
  const HWND hostWindow = FindProcessWindow(host.Id(), "TavrelService");
  LogTail hostTail(hostLog);
  std::vector<LogTail> tails;
  for (int p = 0; p < soak::kProbes; ++p) tails.emplace_back(log[p]);
  std::size_t chunk = o.from;
  std::size_t switchesDone = 0;
  // A run that could not type on compares what it typed.
  std::size_t stoppedAt = plan.actions.size();
  int front = -1;
  // What each probe was predicted before the first action typed, which it does not get.
  std::size_t skipped[soak::kProbes] = {}, upTo[soak::kProbes] = {};
  for (int p = 0; p < soak::kProbes; ++p) {
    while (skipped[p] < predicted.probes[p].size() &&
           predicted.probes[p][skipped[p]].action < o.from) {
      ++skipped[p];
    }
    upTo[p] = skipped[p];
  }
  DWORD typingMs = 0, waitMs = 0;
  for (std::size_t i = o.from; i <= plan.actions.size(); ++i) {
    const bool end = i == plan.actions.size();
    const bool isSwitch = !end && plan.actions[i].kind == soak::Action::kSwitch;
    if (!end && !isSwitch && i - chunk < 200) continue;
    const std::string keys = soak::XdotoolKeys(plan.actions, chunk, i);
    const std::size_t chunkStart = chunk;
    chunk = isSwitch ? i + 1 : i;
    const DWORD typing = GetTickCount();
    const std::size_t arrived = front >= 0 ? tails[front].Keys().size() : 0;
    if (!keys.empty() &&
        !Type(keys, [&] { return front < 0 || tails[front].Keys().size() == arrived; }, i)) {
      stoppedAt = chunkStart;
      break;
    }
    typingMs += GetTickCount() - typing;
    if (isSwitch) {
      const DWORD waiting = GetTickCount();
      if (front >= 0) {
        const std::vector<soak::Received>& want = predicted.probes[front];
        while (upTo[front] < want.size() && want[upTo[front]].action < i) ++upTo[front];
        const std::size_t due = upTo[front] - skipped[front];
        if (!WaitUntil([&] { return tails[front].Keys().size() >= due; }, 10000)) {
          std::printf("FAIL: seed %u: probe %d got %zu of the %zu messages predicted before "
                      "action %zu\n",
                      o.seed, front, tails[front].Keys().size(), due, i);
          break;
        }
      }
      const int target = plan.actions[i].probe;
      const std::size_t focused = tails[target].Count("focus");
      const int x = kProbeLeft + target * kProbeStep + 160, y = kProbeTop + 110;
      if (!Type("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1",
                [&] { return tails[target].Count("focus") == focused; }, i)) {
        stoppedAt = i;
        break;
      }
      front = target;
      if (!WaitUntil([&] { return tails[target].Count("focus") > focused; }, 10000)) {
        std::printf("FAIL: seed %u: probe %d did not take the focus at action %zu\n", o.seed,
                    target, i);
        stoppedAt = i + 1;
        break;
      }
      // The X server was seen to keep handing keys to another program's window after the first
      // click of a run that followed another run on the same desktop: the first keys wait until
      // a sentinel arrives where the click went, giving that window the X focus if need be.
      if (switchesDone == 0) {
        bool reached = false;
        for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
          const std::size_t seen = tails[target].Sentinels();
          if (attempt > 0) {
            try {
              FocusXWindow("probe" + std::to_string(target) + ".exe");
            } catch (const std::exception&) {
              // xdotool did not finish: the sentinel below tells
            }
          }
          RunUnix("/usr/bin/xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                  " click 1 key F11");
          reached = WaitUntil([&] { return tails[target].Sentinels() > seen; }, 2000);
        }
        if (!reached) {
          std::printf("FAIL: seed %u: no key reached probe %d at action %zu\n", o.seed, target, i);
          stoppedAt = i + 1;
          break;
        }
      }
      waitMs += GetTickCount() - waiting;
      if (switchesDone % 1000 == 999) {
        std::printf("soak: %zu of %zu switches, %.0f s\n", switchesDone + 1, plan.switches,
                    (GetTickCount() - begin) / 1000.0);
        std::fflush(stdout);
      }
      if (++switchesDone == 3 && !Measure(hostWindow, hostTail, hostLog, before)) {
        std::printf("FAIL: the host did not report its footprint\n");
        return 1;
      }
    }
  }

  // Everything typed has arrived once each probe holds as many messages as predicted.
  bool pass = stoppedAt == plan.actions.size();
  if (!pass) {
    std::size_t replay = stoppedAt < plan.actions.size() ? stoppedAt : plan.actions.size() - 1;
    while (replay > o.from && !IsCleanSwitch(plan, replay)) --replay;
    std::printf("soak: comparing what was typed before action %zu (replay from the switch "
                "before it: --from %zu)\n",
                stoppedAt, replay);
  }
  std::size_t compared = 0;
  for (int p = 0; p < soak::kProbes; ++p) {
    std::vector<std::string> want;
    for (const soak::Received& r : predicted.probes[p]) {
      if (r.action >= o.from && r.action < stoppedAt) want.push_back(soak::Text(r));
    }
    WaitUntil([&] { return tails[p].Keys().size() >= want.size(); }, 30000);
    const std::vector<std::string> got = tails[p].Keys();
    std::size_t k = 0;
    while (k < want.size() && k < got.size() && want[k] == got[k]) ++k;
    compared += k;
    if (k == want.size() && k == got.size()) continue;
    pass = false;
    const std::size_t at = skipped[p] + k;
    const std::size_t action = at < predicted.probes[p].size() ? predicted.probes[p][at].action
                                                                 : plan.actions.size();
    std::printf("FAIL: seed %u: probe %d differs at message %zu (of %zu predicted, %zu got), "
                "from action %zu\n",
                o.seed, p, k, want.size(), got.size(), action);
    const std::size_t from = action > 16 ? action - 16 : 0;
    std::printf("  last actions: %s\n",
                soak::XdotoolKeys(plan.actions, from, action + 1).c_str());
    std::size_t replay = action < plan.actions.size() ? action : plan.actions.size() - 1;
    while (replay > 0 && !IsCleanSwitch(plan, replay)) --replay;
    std::printf("  replay: soak_test.exe --presses %zu --switches %zu --seed %u --from %zu\n",
                o.presses, o.switches, o.seed, replay);
    PrintAround("predicted", want, k);
    PrintAround("received ", got, k);
    break;
  }

  const bool counted = WaitUntil(
      [&] {
        return hostTail.Count("1025") == predicted.started &&
               hostTail.Count("1026") == predicted.finished;
      },
      10000);
  const std::size_t started = hostTail.Count("1025"), finished = hostTail.Count("1026");
  // A mapped key pressed while another mapped key is held replays twice, and the one replay
  // flag gives one 1026 at the first mapped release: the counts then differ by the rules.
  if (!counted && stoppedAt == plan.actions.size() && o.from == 0) {
    std::printf("FAIL: 1025 x%zu and 1026 x%zu, predicted %zu and %zu\n", started, finished,
                predicted.started, predicted.finished);
    pass = false;
  }
  const std::string down = ModifiersDown();
  if (!down.empty() || !predicted.modifiersUp) {
    std::printf("FAIL: modifiers left down: %s\n", down.c_str());
    pass = false;
  }
  Footprint after;
  if (!Measure(hostWindow, hostTail, hostLog, after)) {
    std::printf("FAIL: the host did not report its footprint\n");
    pass = false;
  }
  const double seconds = (GetTickCount() - begin) / 1000.0;
  std::printf("soak: %zu messages compared in %.1f s (%.0f per second), %zu replays, "
              "1025 x%zu, 1026 x%zu%s\n",
              compared, seconds, seconds > 0 ? compared / seconds : 0.0, predicted.replays,
              started, finished,
              started == finished ? "" : " (a mapped key pressed while another was held)");
  if (g_retries) std::printf("soak: %zu xdotool runs that never started were run again\n", g_retries);
  std::printf("soak: %.1f s typing, %.1f s switching (waiting for the keys, clicking, waiting "
              "for the focus)\n",
              typingMs / 1000.0, waitMs / 1000.0);
  std::printf("soak: host handles %lu -> %lu, private bytes %llu -> %llu KiB (%.3fx)\n",
              before.handles, after.handles, before.kib, after.kib,
              before.kib ? static_cast<double>(after.kib) / before.kib : 0.0);
  // The footprint after the first switches is the baseline: a leak per replay or per switch
  // would show over thousands of them, a handle or a page the system opens on its own would not.
  if (before.handles == 0 || after.handles > before.handles + 8) {
    std::printf("FAIL: the host's handles went from %lu to %lu\n", before.handles, after.handles);
    pass = false;
  }
  if (before.kib == 0 || after.kib > before.kib + 1024) {
    std::printf("FAIL: the host's memory grew by more than 1 MiB\n");
    pass = false;
  }

  if (HWND w = FindProcessWindow(host.Id(), "TavrelService")) PostMessageA(w, WM_CLOSE, 0, 0);
  host.WaitExit(10000);
  for (int p = 0; p < soak::kProbes; ++p) {
    if (HWND w = FindProcessWindow(probes[p].Id(), "TavrelKeyProbe")) PostMessageA(w, WM_CLOSE, 0, 0);
    probes[p].WaitExit(5000);
  }
  ReleaseStuckKeys();
  if (!pass) {
    // The logs outlive the run's folder, for a look at what arrived.
    const std::string keep = WinPath("/tmp/tavrel-soak-logs/");
    CreateDirectoryA(keep.c_str(), nullptr);
    for (int p = 0; p < soak::kProbes; ++p) {
      CopyFileA(log[p].c_str(), (keep + "probe" + std::to_string(p) + ".log").c_str(), FALSE);
    }
    CopyFileA(hostLog.c_str(), (keep + "host.log").c_str(), FALSE);
    std::printf("soak: the logs are in /tmp/tavrel-soak-logs\n");
  }
  std::printf("soak: %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
