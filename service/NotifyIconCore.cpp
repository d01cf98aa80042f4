#include "NotifyIconCore.h"

#include <cstring>
#include <string_view>

#include "PathText.h"

NotifyIconModel::NotifyIconModel(NotifyIconShell& shell, std::uint32_t callbackMessage)
    : shell_(&shell) {
  record_.callbackMessage = callbackMessage;
}

bool NotifyIconModel::SetIcon(IconHandle icon) {
  icon_ = icon;
  return shown_ ? Update(icon_, tooltip_.c_str()) : true;
}

bool NotifyIconModel::SetTooltip(const char* text) {
  tooltip_ = text ? text : "";
  return shown_ ? Update(icon_, tooltip_.c_str()) : true;
}

bool NotifyIconModel::AttachWindow(WindowHandle window) {
  record_.window = window;
  if (shown_) return false;
  return Update(icon_, tooltip_.c_str());
}

void NotifyIconModel::OnTaskbarCreated() {
  if (!shown_) return;
  record_.icon = nullptr;  // the new taskbar holds nothing: add, not change
  Update(icon_, tooltip_.c_str());
}

bool NotifyIconModel::Update(IconHandle icon, const char* text) {
  record_.flags = 0;
  NotifyOperation operation;
  if (icon) {
    operation = record_.icon ? NotifyOperation::kModify : NotifyOperation::kAdd;
    record_.icon = icon;
    record_.flags = kNifIcon;
  } else {
    if (!record_.icon) return true;  // nothing held, nothing to delete
    operation = NotifyOperation::kDelete;
  }
  if (text) {
    // The field must stay terminated whatever the caller hands in: the shell reads it as a
    // zero-terminated string, so a longer text is cut to the field's 63 characters.
    std::size_t length = strnlen(text, kNotifyTipSize - 1);
    std::memcpy(record_.tip, text, length);
    std::memset(record_.tip + length, 0, kNotifyTipSize - length);
  }
  if (record_.tip[0] != '\0') record_.flags |= kNifTip;
  if (record_.callbackMessage != 0 && record_.window) record_.flags |= kNifMessage;

  bool ok = shell_->Notify(operation, record_);
  if (!ok && operation == NotifyOperation::kAdd) {
    // The shell refuses to add an icon it already holds, which happens when "TaskbarCreated"
    // arrives without a new taskbar (Wine, a DPI change); only a change then reaches it.
    // Without this the picture would stay frozen, every later change being another refused add.
    ok = shell_->Notify(NotifyOperation::kModify, record_);
  }
  if (operation == NotifyOperation::kDelete || !ok) record_.icon = nullptr;
  shown_ = operation != NotifyOperation::kDelete;
  return ok;
}

std::intptr_t DispatchTrayCallbackV4(CNotifyIconHandler* handler, std::uint32_t message, int x,
                                     int y, TrayWindowPort& port) {
  const bool menus = handler && (handler->eventMask & CNotifyIconHandler::kEventMenu) != 0;
  if (message == kContextMenu || message == kKeySelect) {
    if (!menus) return 0;
    port.SetForeground();
    handler->OnMenu(x, y);
    port.PostNull();
    return 0;
  }
  if (menus && message == kRButtonUp) return 0;
  return DispatchTrayCallback(handler, message, port);
}

std::intptr_t DispatchTrayCallback(CNotifyIconHandler* handler, std::uint32_t mouseMessage,
                                   TrayWindowPort& port) {
  if (!handler || mouseMessage == kMouseMove) return 0;
  int event = 0;
  // One case a mouse message, each calling its own handler.
  switch (mouseMessage) {
    case kLButtonDown:
      event = CNotifyIconHandler::kEventLButtonDown;
      break;
    case kLButtonUp:
      event = CNotifyIconHandler::kEventLButtonUp;
      break;
    case kRButtonDown:
      event = CNotifyIconHandler::kEventRButtonDown;
      break;
    case kRButtonUp:
      event = CNotifyIconHandler::kEventRButtonUp;
      break;
    default:
      break;
  }
  // The shell lets the icon's program take the foreground on any click, and a window of ours
  // in front takes the keyboard from the program the user was typing in. Only an event that
  // reaches the handler may open a menu, which needs the window in front to close again when
  // the user clicks elsewhere.
  const bool acts = event != 0 && (handler->eventMask & event) != 0;
  if (acts) port.SetForeground();
  switch (mouseMessage) {
    case kLButtonDown:
      handler->OnLButtonDown();
      break;
    case kLButtonUp:
      handler->OnLButtonUp();
      break;
    case kLButtonDblClk:
      handler->OnLButtonDblClk();
      break;
    case kRButtonDown:
      handler->OnRButtonDown();
      break;
    case kRButtonUp:
      handler->OnRButtonUp();
      break;
    default:
      break;
  }
  if (acts) port.PostNull();
  return 1;
}

std::string DirectoryOfPath(const char* path, bool (*isLeadByte)(unsigned char)) {
  if (!path) return {};
  const std::string_view text(path);
  const std::size_t last = FindLastSeparator(text, isLeadByte);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

ServiceCommand ServiceCommandFor(std::uintptr_t wParam) {
  switch (wParam) {
    case kCmdStart:
      return ServiceCommand::kStart;
    case kCmdStop:
      return ServiceCommand::kStop;
    case kCmdExit:
      return ServiceCommand::kExit;
    case kCmdSetup:
      return ServiceCommand::kSetup;
    case kCmdAbout:
      return ServiceCommand::kAbout;
    case kCmdPause:
      return ServiceCommand::kPause;
    default:
      return ServiceCommand::kNone;
  }
}
