#include "ShellNotifyIcon.h"

#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <iterator>

const UINT g_taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

namespace {

const wchar_t kObjectProperty[] = L"CShellNotifyIcon.Object";

class WindowPort : public TrayWindowPort {
 public:
  explicit WindowPort(HWND window) : window_(window) {}
  void SetForeground() override { SetForegroundWindow(window_); }
  void PostNull() override { PostMessageW(window_, WM_NULL, 0, 0); }

 private:
  HWND window_;
};

}  // namespace

CShellNotifyIcon::CShellNotifyIcon()
    : callbackMessage_(RegisterWindowMessageA("CShellNotifyIcon")),
      model_(*this, callbackMessage_) {}

CShellNotifyIcon::~CShellNotifyIcon() {
  Update(nullptr, nullptr);
  // The shell keeps copies of what it was given: ours may go once the icon has gone.
  for (const auto& [id, icon] : icons_) DestroyIcon(icon);
}

BOOL CShellNotifyIcon::SetIcon(WORD resourceId) {
  return SetIcon(SmallIcon(resourceId));
}

// LoadIcon gives the large image, which the notification area shrinks (a blurred letter at
// 100 %, the wrong image at other scales). LoadImage at the small-icon size picks the image
// drawn for it; such an image is the caller's to destroy, so each picture is loaded once.
HICON CShellNotifyIcon::SmallIcon(WORD resourceId) {
  for (const auto& [id, icon] : icons_) {
    if (id == resourceId) return icon;
  }
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                             MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (icon) icons_.emplace_back(resourceId, icon);
  return icon;
}

BOOL CShellNotifyIcon::SetIcon(HICON icon) {
  return model_.SetIcon(icon) ? TRUE : FALSE;
}

BOOL CShellNotifyIcon::SetTooltip(const char* text) {
  return model_.SetTooltip(text) ? TRUE : FALSE;
}

BOOL CShellNotifyIcon::Update(HICON icon, const char* text) {
  return model_.Update(icon, text) ? TRUE : FALSE;
}

BOOL CShellNotifyIcon::ShowBalloon(const wchar_t* title, const wchar_t* text, DWORD sign) {
  if (window_ == nullptr || !model_.Shown()) return FALSE;
  // The wide form, so that a Chinese text reaches the shell on any code page; the second form
  // of the record is the first that holds a balloon.
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = window_;
  data.uID = 0;
  data.uFlags = NIF_INFO;
  lstrcpynW(data.szInfo, text, static_cast<int>(std::size(data.szInfo)));
  lstrcpynW(data.szInfoTitle, title, static_cast<int>(std::size(data.szInfoTitle)));
  data.dwInfoFlags = sign;
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

BOOL CShellNotifyIcon::Attach(HWND window, CNotifyIconHandler* handler) {
  window_ = window;
  handler_ = handler;
  if (handler) handler->window = window;
  SetPropW(window, kObjectProperty, this);
  // The pointer-sized call: a 32-bit SetWindowLong would cut the procedure's address.
  previousProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotifyIconSubclassProc)));
  return model_.AttachWindow(window) ? TRUE : FALSE;
}

bool CShellNotifyIcon::Notify(NotifyOperation operation, const NotifyIconRecord& record) {
  // The first, smallest form of the record: every shell since Windows 95 reads it.
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = static_cast<HWND>(record.window);
  data.uID = 0;
  data.uFlags = record.flags;
  data.uCallbackMessage = record.callbackMessage;
  data.hIcon = static_cast<HICON>(const_cast<void*>(record.icon));
  // The first form's szTip is the first 64 bytes of today's field.
  static_assert(sizeof data.szTip >= kNotifyTipSize);
  static_assert(NOTIFYICONDATAA_V1_SIZE >= offsetof(NOTIFYICONDATAA, szTip) + kNotifyTipSize);
  std::memcpy(data.szTip, record.tip, kNotifyTipSize);
  const bool done = Shell_NotifyIconA(static_cast<DWORD>(operation), &data) != FALSE;
  // Each icon added asks anew for the callbacks of version 4: they tell where the icon is and
  // when the keyboard chose it. A shell that refuses keeps sending plain mouse messages.
  if (done && operation == NotifyOperation::kAdd) {
    NOTIFYICONDATAA version{};
    version.cbSize = NOTIFYICONDATAA_V2_SIZE;  // the first form that holds uVersion
    version.hWnd = data.hWnd;
    version.uID = 0;
    version.uVersion = NOTIFYICON_VERSION_4;
    version4_ = Shell_NotifyIconA(NIM_SETVERSION, &version) != FALSE;
  }
  return done;
}

LRESULT CALLBACK CShellNotifyIcon::NotifyIconSubclassProc(HWND window, UINT message, WPARAM wParam,
                                                          LPARAM lParam) {
  auto* self = static_cast<CShellNotifyIcon*>(GetPropW(window, kObjectProperty));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  WNDPROC previous = self->previousProc_;
  if (message == WM_DESTROY) {
    // Only the subclass comes off; the icon stays until the object goes.
    RemovePropW(window, kObjectProperty);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  } else if (message == self->callbackMessage_) {
    return self->OnTrayCallback(wParam, lParam);
  } else if (message == g_taskbarCreatedMessage && g_taskbarCreatedMessage != 0) {
    self->model_.OnTaskbarCreated();
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

LRESULT CShellNotifyIcon::OnTrayCallback(WPARAM wParam, LPARAM lParam) {
  WindowPort port(window_);
  if (!version4_) return DispatchTrayCallback(handler_, static_cast<std::uint32_t>(lParam), port);
  // Version 4: the event in the low word of lParam, the icon's place in wParam.
  const int x = static_cast<short>(LOWORD(wParam));
  const int y = static_cast<short>(HIWORD(wParam));
  return DispatchTrayCallbackV4(handler_, LOWORD(lParam), x, y, port);
}
