#include "service_e2e_support.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

std::string ProgramDir() {
  std::string p = OwnPath();
  return p.substr(0, p.rfind('\\') + 1);
}

std::string OwnPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DWORD now = GetTickCount();
    if (static_cast<int>(end - now) <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return done();
    Pump(20);
  }
  return true;
}

void RunUnix(const std::string& commandLine) {
  if (!keys_desktop::RunUnix(commandLine, Pump)) {
    throw std::runtime_error("did not start or finish: " + commandLine);
  }
  Pump(50);  // let the last key messages arrive
}

std::vector<Rgb> Capture(const RECT& rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  std::vector<Rgb> out;
  if (w <= 0 || h <= 0) return out;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const auto* px = static_cast<const std::uint8_t*>(bits);
  out.reserve(static_cast<std::size_t>(w) * h);
  for (int i = 0; i < w * h; ++i) out.push_back({px[i * 4 + 2], px[i * 4 + 1], px[i * 4]});
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

bool IsIdleGreen(Rgb p) {
  return p.g > 200 && p.r < 90 && p.b < 90;
}
bool IsReplayMagenta(Rgb p) {
  return p.r > 200 && p.b > 200 && p.g < 90;
}
// The dark grey of the palette: the taskbar round the icons shows none.
bool IsStoppedGrey(Rgb p) {
  return p.r > 100 && p.r < 160 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12;
}
bool IsPausedYellow(Rgb p) {
  return p.r > 200 && p.g > 200 && p.b < 90;
}
bool IsAnyPicture(Rgb p) {
  return IsIdleGreen(p) || IsReplayMagenta(p) || IsStoppedGrey(p);
}

std::vector<POINT> TrayIcons(bool (*pred)(Rgb)) {
  RECT bar{0, 0, 0, 0};
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    GetWindowRect(tray, &bar);
  } else {
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    bar = {0, cy - 24, cx, cy};
  }
  // The notification area is the taskbar's right end.
  RECT area{bar.right - 240, bar.top, bar.right, bar.bottom};
  int w = area.right - area.left, h = area.bottom - area.top;
  std::vector<Rgb> px = Capture(area);
  std::vector<int> columns;  // pixel count per column
  columns.assign(w, 0);
  std::vector<int> top(w, h), bottom(w, -1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pred(px[static_cast<std::size_t>(y) * w + x])) {
        ++columns[x];
        top[x] = std::min(top[x], y);
        bottom[x] = std::max(bottom[x], y);
      }
    }
  }
  // Icons are separate runs of columns (each at most 20 pixels wide).
  std::vector<POINT> icons;
  int x = 0;
  while (x < w) {
    if (columns[x] == 0) {
      ++x;
      continue;
    }
    int start = x, y0 = h, y1 = -1;
    while (x < w && (columns[x] > 0 || (x + 1 < w && columns[x + 1] > 0)) && x - start < 20) {
      if (columns[x] > 0) {
        y0 = std::min(y0, top[x]);
        y1 = std::max(y1, bottom[x]);
      }
      ++x;
    }
    if (x - start >= 3) {
      icons.push_back({area.left + (start + x) / 2, area.top + (y0 + y1) / 2});
    }
  }
  return icons;
}

HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* caption) {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, className, caption)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

HWND FindMenu(DWORD pid) { return FindVisibleWindow(pid, L"#32768", nullptr); }

HWND FindAnyMenu() {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"#32768", nullptr)) != nullptr) {
    if (IsWindowVisible(w)) return w;
  }
  return nullptr;
}

std::vector<MenuRow> MenuRows(HWND menu) {
  std::vector<MenuRow> rows;
  RECT r;
  GetWindowRect(menu, &r);
  std::vector<e2e::Rgb> px = e2e::Capture(r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 12 || h <= 8) return rows;
  e2e::Rgb bg = px[static_cast<std::size_t>(h / 2) * w + 3];
  auto ink = [&](e2e::Rgb p) {
    return std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 90;
  };
  auto dark = [](e2e::Rgb p) { return p.r + p.g + p.b < 150; };
  int inkLeft = w, inkRight = -1;
  auto rowInk = [&](int y, bool* hasDark) {
    bool any = false;
    for (int x = 6; x < w - 6; ++x) {
      e2e::Rgb p = px[static_cast<std::size_t>(y) * w + x];
      if (ink(p)) {
        any = true;
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
        if (dark(p)) *hasDark = true;
      }
    }
    return any;
  };
  int y = 3;
  while (y < h - 3) {
    bool d = false;
    if (!rowInk(y, &d)) {
      ++y;
      continue;
    }
    int top = y;
    inkLeft = w;
    inkRight = -1;
    while (y < h - 3 && rowInk(y, &d)) ++y;
    if (y - top >= 5) {
      rows.push_back({r.top + top, r.top + y, r.left, r.right, d, inkLeft, inkRight});
    }
  }
  return rows;
}

Probe::Probe() {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavrelServiceTestProbe";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  window_ = CreateWindowExW(0, L"TavrelServiceTestProbe", L"service probe",
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  Focus();
}

Probe::~Probe() {
  if (window_) DestroyWindow(window_);
}

void Probe::Focus() {
  // Joining the input queue of the program in front for a moment lets this window take the
  // foreground and the keyboard focus from it.
  const DWORD begin = GetTickCount();
  while (GetForegroundWindow() != window_) {
    if (GetTickCount() - begin > 10000) {
      throw std::runtime_error("the probe window did not come to the front in 10 s");
    }
    DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    DWORD self = GetCurrentThreadId();
    bool joined = front != 0 && front != self && AttachThreadInput(self, front, TRUE);
    SetForegroundWindow(window_);
    SetFocus(window_);
    if (joined) AttachThreadInput(self, front, FALSE);
    Pump(20);
  }
  SetFocus(window_);
  Pump(50);
}

int Probe::Downs(WPARAM vk) const {
  int n = 0;
  for (const Key& k : keys_) {
    if ((k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN) && k.vk == vk) ++n;
  }
  return n;
}

int Probe::Ups(WPARAM vk) const {
  int n = 0;
  for (const Key& k : keys_) {
    if ((k.message == WM_KEYUP || k.message == WM_SYSKEYUP) && k.vk == vk) ++n;
  }
  return n;
}

void Probe::Forget(WPARAM vk) {
  std::erase_if(keys_, [vk](const Key& k) { return k.vk == vk; });
}

LRESULT CALLBACK Probe::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Probe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message >= WM_KEYDOWN && message <= WM_SYSKEYUP && message != WM_CHAR &&
      message != WM_SYSCHAR && message != WM_DEADCHAR && message != WM_SYSDEADCHAR) {
    self->keys_.push_back({message, wParam});
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) return 0;  // no menu loop
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring BalloonText() {
  struct Found {
    std::vector<HWND> balloons;
  } found;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && IsWindowVisible(w) &&
            (GetWindowLongW(w, GWL_STYLE) & TTS_BALLOON)) {
          reinterpret_cast<Found*>(p)->balloons.push_back(w);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  for (HWND balloon : found.balloons) {
    // The tool's record and its text go through memory of the shell's process.
    DWORD owner = 0;
    GetWindowThreadProcessId(balloon, &owner);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner);
    if (!process) continue;
    constexpr SIZE_T kTextAt = 512, kChars = 512;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, kTextAt + kChars * sizeof(wchar_t), MEM_COMMIT | MEM_RESERVE,
                       PAGE_READWRITE));
    std::wstring text;
    if (remote) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.lpszText = reinterpret_cast<wchar_t*>(remote + kTextAt);
      const wchar_t none = 0;
      std::vector<wchar_t> buffer(kChars, 0);
      if (WriteProcessMemory(process, remote, &tool, sizeof tool, nullptr) &&
          WriteProcessMemory(process, remote + kTextAt, &none, sizeof none, nullptr) &&
          SendMessageW(balloon, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(remote)) &&
          ReadProcessMemory(process, remote + kTextAt, buffer.data(),
                            (kChars - 1) * sizeof(wchar_t), nullptr)) {
        text = buffer.data();
      }
      VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    if (!text.empty()) return text;
  }
  return {};
}

ServiceFolder::ServiceFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The same path in every run: the shared block outlives a service while other processes hold
  // the library, and keeps publishing the scheme file path of the last run for this program
  // until another application comes to the front.
  path_ = std::string(temp) + name + "\\";
  CreateDirectoryA(path_.c_str(), nullptr);
  CreateDirectoryA((path_ + "Schemes").c_str(), nullptr);
  std::string dist = ProgramDir() + "..\\dist\\";
  for (const char* f : {"TavrelService.exe", "TavrelLib.dll"}) CopyIn(dist + f, f);
}

ServiceFolder::~ServiceFolder() {
  keys_desktop::RemoveTree(path_);
}

void ServiceFolder::CopyIn(const std::string& from, const std::string& as) {
  if (!CopyFileA(from.c_str(), (path_ + as).c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + from);
  }
}

void ServiceFolder::Remove(const std::string& name) {
  DeleteFileA((path_ + name).c_str());
}

bool ServiceFolder::Exists(const std::string& name) const {
  return GetFileAttributesA((path_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void ServiceFolder::WriteScheme(const std::string& file, const std::string& app,
                                const std::vector<KeyMapping>& mappings) {
  const std::string p = path_ + "Schemes\\" + file;
  if (!keys_desktop::WriteScheme(p, app, mappings)) throw std::runtime_error("cannot write " + p);
}

RunningService::RunningService(const std::string& folder, const std::vector<std::string>& arguments) {
  std::string line = keys_desktop::CommandLine({folder + "TavrelService.exe"});
  for (const std::string& argument : arguments) line += " " + argument;
  if (!process_.Start(line, folder.c_str())) {
    throw std::runtime_error("cannot start the service");
  }
  PumpUntil(
      [&] {
        window_ = keys_desktop::FindProcessWindow(process_.Id(), "TavrelService");
        return window_ != nullptr;
      },
      10000);
}

bool RunningService::Running() const {
  return process_.Running();
}

bool RunningService::WaitExit(DWORD timeoutMs, DWORD* exitCode) {
  bool ended = PumpUntil([&] { return !Running(); }, timeoutMs);
  if (ended && exitCode) GetExitCodeProcess(process_.Handle(), exitCode);
  return ended;
}

RunningService::~RunningService() {
  if (Running() && window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (!WaitExit(5000, nullptr)) process_.Kill();
}

}  // namespace e2e
