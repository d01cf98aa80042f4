#include "keys_desktop.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "../win/remove_tree.h"
#include "SchemeFormat.h"

namespace keys_desktop {

std::string WinPath(const std::string& unixPath) {
  std::string out = "Z:" + unixPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

void RemoveTree(const std::string& folder) { test_files::RemoveTree(folder); }

TempFolder::TempFolder(const char* prefix) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  char longTemp[MAX_PATH];
  if (GetLongPathNameA(temp, longTemp, MAX_PATH) == 0) lstrcpynA(longTemp, temp, MAX_PATH);
  for (unsigned n = 0;; ++n) {
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s%s-%lu-%u", longTemp, prefix, GetCurrentProcessId(), n);
    if (CreateDirectoryA(name, nullptr)) {
      path_ = std::string(name) + "\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

bool WriteScheme(const std::string& path, const std::string& applicationPath,
                 const std::vector<KeyMapping>& mappings) {
  const std::vector<std::uint8_t> bytes = EncodeSchemeBytes(applicationPath, mappings);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string CommandLine(std::initializer_list<std::string> words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += '"';
    line += w;
    line += '"';
  }
  return line;
}

Process::~Process() {
  Kill();
}

bool Process::Start(const std::string& commandLine, const char* directory, const char* program) {
  Kill();
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &si,
                      &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  id_ = pi.dwProcessId;
  return true;
}

bool Process::Open(DWORD processId) {
  Kill();
  process_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION |
                             PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                         FALSE, processId);
  id_ = process_ ? processId : 0;
  return process_ != nullptr;
}

bool Process::WaitExit(DWORD milliseconds) {
  if (!process_) return true;
  if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) return false;
  CloseHandle(process_);
  process_ = nullptr;
  return true;
}

bool Process::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void Process::Kill() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

int WaitForLine(const std::string& path, const std::string& prefix, DWORD timeoutMs,
                std::size_t from) {
  const DWORD begin = GetTickCount();
  for (;;) {
    const std::vector<std::string> lines = ReadLines(path);
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    if (GetTickCount() - begin > timeoutMs) return -1;
    Sleep(20);
  }
}

namespace {

// Waits until a marker file exists (then removes it), at most timeoutMs.
bool WaitForMarker(const std::string& unixPath, const std::function<void(DWORD)>& wait,
                   DWORD timeoutMs) {
  const std::string seen = WinPath(unixPath);
  const DWORD begin = GetTickCount();
  for (;;) {
    if (GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileA(seen.c_str());
      return true;
    }
    if (GetTickCount() - begin > timeoutMs) return false;
    if (wait) {
      wait(10);
    } else {
      Sleep(10);
    }
  }
}

// Wine gives no waitable handle for a Unix program (the wait fails at once), so a shell runs
// it and leaves a marker file when it is done. Wine 8 also keeps one open file in its server
// for every Unix program that a Windows process starts, until that process ends: a soak of
// thousands of xdotool runs used the room up and then could start nothing. So one shell is
// started per test program and fed command lines through a FIFO; it ends when this program
// does, or when the FIFO is given up after a command that did not finish.
class UnixShell {
 public:
  // 1: done; 0: did not finish in time; -1: no shell to run it.
  int Run(const std::string& commandLine, const std::function<void(DWORD)>& wait,
          DWORD timeoutMs) {
    if (fifo_ == INVALID_HANDLE_VALUE) {
      if (cannotStart_) return -1;
      cannotStart_ = !Start();  // tried once: without it each command starts a shell of its own
      if (cannotStart_) return -1;
    }
    const std::string marker = base_ + "." + std::to_string(count_++);
    const std::string line = commandLine + "; : > " + marker + "\n";
    DWORD written = 0;
    if (!WriteFile(fifo_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
      Abandon();
      return -1;
    }
    if (WaitForMarker(marker, wait, timeoutMs)) return 1;
    Abandon();  // whatever it runs may never end: the next command gets a new shell
    return 0;
  }

 private:
  bool Start() {
    // Two desktops have servers of their own, so a process id alone is not unique here.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    char base[96];
    std::snprintf(base, sizeof base, "/tmp/tavrel-sh-%lu-%llx-%u", GetCurrentProcessId(),
                  static_cast<unsigned long long>(now.QuadPart), starts_++);
    base_ = base;
    const std::string fifo = base_ + ".fifo", ready = base_ + ".ready";
    // The shell opens the FIFO both ways so that neither side's open waits for the other, and
    // once this program's first line shows that it holds the writing end, for reading only: the
    // shell then sees the end of its input when this program lets go of the FIFO or ends.
    // (Wine starts Unix programs detached, so their parent cannot be watched.)
    const std::string script = "mkfifo " + fifo + " || exit 1; exec 3<>" + fifo + "; : > " +
                               ready + "; read -r line <&3; exec 4<" + fifo +
                               "; exec 3<&-; rm -f " + fifo +
                               "; while IFS= read -r line <&4; do eval \\\"$line\\\"; done";
    // Kept for the shell's life: a Process ends what it started when it goes.
    if (!shell_.Start(CommandLine({"/bin/sh", "-c", script}))) return false;
    if (!WaitForMarker(ready, {}, 10000)) return false;
    fifo_ = CreateFileA(WinPath(fifo).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (fifo_ == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    if (!WriteFile(fifo_, "go\n", 3, &written, nullptr) || written != 3) {
      Abandon();
      return false;
    }
    return true;
  }

  void Abandon() {
    if (fifo_ == INVALID_HANDLE_VALUE) return;
    // The shell ends at the end of its input, once what it runs has ended.
    CloseHandle(fifo_);
    fifo_ = INVALID_HANDLE_VALUE;
  }

  HANDLE fifo_ = INVALID_HANDLE_VALUE;
  Process shell_;
  std::string base_;
  unsigned count_ = 0, starts_ = 0;
  bool cannotStart_ = false;
};

}  // namespace

bool RunUnix(const std::string& commandLine, const std::function<void(DWORD)>& wait,
             DWORD timeoutMs) {
  static UnixShell shell;
  const int done = shell.Run(commandLine, wait, timeoutMs);
  if (done >= 0) return done == 1;
  // No shell of our own: one shell for this command alone.
  static unsigned count = 0;
  char marker[64];
  std::snprintf(marker, sizeof marker, "/tmp/tavrel-unix-%lu-%u", GetCurrentProcessId(), count++);
  Process once;
  if (!once.Start(CommandLine({"/bin/sh", "-c", commandLine + "; : > " + marker}))) return false;
  return WaitForMarker(marker, wait, timeoutMs);
}

void Xdotool(const std::string& arguments) {
  if (!RunUnix("/usr/bin/xdotool " + arguments)) {
    throw std::runtime_error("xdotool " + arguments + " did not finish");
  }
}

namespace {

// The text as an extended regular expression that matches it alone, in single quotes.
std::string ExactPattern(const std::string& text) {
  std::string out = "'^";
  for (char c : text) {
    if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    out += c;
  }
  return out + "$'";
}

}  // namespace

void FocusXWindow(const std::string& program) {
  // Wine names each X window's class after its program's file.
  Xdotool("search --onlyvisible --classname " + ExactPattern(program) + " windowfocus --sync");
}

void ReleaseModifiers() {
  // The X server's keys first (50/62 Shift, 37/105 Control, 64/108 Alt, left and right). A key
  // that only synthesized input pressed is down for Wine alone, and X drops the release of a
  // key it does not hold: such keys are let go with synthesized releases.
  Xdotool("keyup 50 keyup 62 keyup 37 keyup 105 keyup 64 keyup 108");
  static const struct {
    WORD vk;
    bool extended;
  } keys[] = {{VK_LSHIFT, false},   {VK_RSHIFT, false}, {VK_LCONTROL, false},
              {VK_RCONTROL, true},  {VK_LMENU, false},  {VK_RMENU, true}};
  for (const auto& k : keys) {
    if (!(GetAsyncKeyState(k.vk) & 0x8000)) continue;
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = k.vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(k.vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = KEYEVENTF_KEYUP | (k.extended ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &input, sizeof input);
  }
}

HWND FindProcessWindow(DWORD processId, const std::function<bool(HWND)>& match) {
  struct Search {
    DWORD id;
    const std::function<bool(HWND)>* match;
    HWND found;
  } search{processId, &match, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        if (id == s->id && (*s->match)(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindProcessWindow(DWORD processId, const char* className) {
  return FindProcessWindow(processId, [&](HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpA(name, className) == 0;
  });
}

std::string ModifiersDown() {
  static const struct {
    int vk;
    const char* name;
  } keys[] = {{VK_SHIFT, "Shift"},    {VK_CONTROL, "Ctrl"},  {VK_MENU, "Alt"},
              {VK_LSHIFT, "LShift"},  {VK_RSHIFT, "RShift"}, {VK_LCONTROL, "LCtrl"},
              {VK_RCONTROL, "RCtrl"}, {VK_LMENU, "LAlt"},    {VK_RMENU, "RAlt"}};
  std::string out;
  for (const auto& k : keys) {
    if (GetAsyncKeyState(k.vk) & 0x8000) out += std::string(out.empty() ? "" : " ") + k.name;
  }
  return out;
}

}  // namespace keys_desktop
