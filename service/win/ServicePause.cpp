#include "ServicePause.h"

#include <optional>

#include "CodePageWin.h"
#include "HookControl.h"
#include "PauseKey.h"
#include "SchemeText.h"
#include "UiLanguage.h"
#include "UiTexts.h"
#include "resource.h"

namespace {

PauseKeySetting g_setting;
std::wstring g_value;  // the value PauseKey as read, for the messages
bool g_paused = false;

std::wstring Text(UINT id) {
  return LoadUiText(GetModuleHandleW(nullptr), id);
}

std::wstring FromUtf8(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return wide;
}

// The value as the user wrote it, or nothing when there is none; a value that is no text, or
// cannot be read, is refused with the reason.
PauseKeySetting ReadSetting() {
  g_value.clear();
  wchar_t value[256] = {};
  DWORD size = sizeof value;
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tavrel", L"PauseKey",
                                      RRF_RT_REG_SZ, nullptr, value, &size);
  if (status == ERROR_FILE_NOT_FOUND) return ReadPauseKey(std::nullopt);
  if (status == ERROR_UNSUPPORTED_TYPE) {
    return {PauseKeySource::kRefused, {}, "the value is not a text (REG_SZ)"};
  }
  if (status == ERROR_MORE_DATA) return {PauseKeySource::kRefused, {}, "longer than any chord"};
  if (status != ERROR_SUCCESS) {
    return {PauseKeySource::kRefused, {}, "it cannot be read (error " + std::to_string(status) + ")"};
  }
  g_value = value;
  return ReadPauseKey(WideToUtf8(g_value));
}

}  // namespace

std::wstring ApplyPauseKey(const std::wstring& localTime) {
  g_paused = false;
  g_setting = ReadSetting();
  SetPauseChord(g_setting.chord.vk, g_setting.chord.modifiers);
  if (g_setting.source != PauseKeySource::kRefused) return {};
  return FormatUiText(Text(IDS_LOG_PAUSE_REFUSED),
                      {localTime, g_value, FromUtf8(g_setting.reason)});
}

void NoteRemapPaused(bool paused) {
  g_paused = paused;
}

bool RemapPaused() {
  return g_paused;
}

void ShowPauseInMenu(HMENU menu, bool running) {
  EnableMenuItem(menu, ID_SERVICE_PAUSE,
                 MF_BYCOMMAND | (running ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  CheckMenuItem(menu, ID_SERVICE_PAUSE,
                MF_BYCOMMAND | (running && g_paused ? MF_CHECKED : MF_UNCHECKED));
}

void TogglePause() {
  PauseRemapping(g_paused ? 0 : 1);
}

std::wstring PauseAboutText() {
  std::wstring text;
  switch (g_setting.source) {
    case PauseKeySource::kDefault:
    case PauseKeySource::kChosen:
      text = FormatUiText(Text(IDS_ABOUT_PAUSE_CHORD), {FromUtf8(ChordToSchemeText(g_setting.chord))});
      break;
    case PauseKeySource::kNone:
      text = Text(IDS_ABOUT_PAUSE_NONE);
      break;
    case PauseKeySource::kRefused:
      text = FormatUiText(Text(IDS_ABOUT_PAUSE_REFUSED), {g_value, FromUtf8(g_setting.reason)});
      break;
  }
  if (g_paused) text += L"\r\n" + Text(IDS_ABOUT_PAUSED);
  return text + L"\r\n";
}
