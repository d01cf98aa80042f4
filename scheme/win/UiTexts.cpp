#include "UiTexts.h"

#include <optional>

#include "SchemeTextIds.h"

namespace {

UiLanguageChoice g_choice;
bool g_chosen = false;

std::optional<std::wstring> ReadSetting() {
  wchar_t value[64] = {};
  DWORD size = sizeof(value);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tavrel", L"Language",
                                        RRF_RT_REG_SZ, nullptr, value, &size);
  if (status == ERROR_MORE_DATA) return std::wstring(L"?");  // longer than any tag: no tag
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

const void* FindResourceData(HMODULE module, LPCWSTR type, LPCWSTR name, WORD langId,
                             DWORD* size) {
  const HRSRC found = ::FindResourceExW(module, type, name, langId);
  if (!found) return nullptr;
  const HGLOBAL loaded = ::LoadResource(module, found);
  if (!loaded) return nullptr;
  if (size) *size = ::SizeofResource(module, found);
  return ::LockResource(loaded);
}

}  // namespace

const UiLanguageChoice& ProcessUiLanguage() {
  if (!g_chosen) {
    const wchar_t* line = ::GetCommandLineW();
    g_choice = ChooseUiLanguage(LanguageSwitchValue(line ? line : L""), ReadSetting(),
                                ::GetUserDefaultUILanguage());
    g_chosen = true;
  }
  return g_choice;
}

void SetProcessUiLanguage(const UiLanguageChoice& choice) {
  g_choice = choice;
  g_chosen = true;
}

HMODULE ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return ::GetModuleHandleW(nullptr);
  }
  return module;
}

std::wstring LoadUiText(HMODULE module, UINT id, UiLanguage language) {
  // Sixteen strings a block, block n + 1 holding ids 16n to 16n + 15, each a count and its
  // UTF-16 units.
  DWORD size = 0;
  const auto* block = static_cast<const WCHAR*>(
      FindResourceData(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(id / 16 + 1),
                       UiLanguageResourceId(language), &size));
  const WCHAR* end = block ? block + size / sizeof(WCHAR) : nullptr;
  for (UINT i = 0; block && block < end; ++i) {
    const UINT length = *block++;
    if (length > static_cast<UINT>(end - block)) break;
    if (i == id % 16) {
      if (length == 0) break;
      return std::wstring(block, length);
    }
    block += length;
  }
  return L"[text " + std::to_wstring(id) + L" missing in " + UiLanguageTag(language) + L"]";
}

std::wstring LoadUiText(HMODULE module, UINT id) {
  return LoadUiText(module, id, ProcessUiLanguage().language);
}

const void* FindUiTemplate(HMODULE module, UiTemplate type, UINT id, UiLanguage language) {
  return FindResourceData(module, MAKEINTRESOURCEW(static_cast<WORD>(type)), MAKEINTRESOURCEW(id),
                          UiLanguageResourceId(language), nullptr);
}

DWORD SystemMessageLanguage(UiLanguage language) {
  const DWORD langId = UiLanguageResourceId(language);
  wchar_t probe[8];
  // ERROR_SUCCESS has a text in every language the system carries.
  if (::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0,
                       langId, probe, 8, nullptr) != 0 ||
      ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    return langId;
  }
  return 0;
}

std::wstring LanguageInForceText() {
  const HMODULE module = ModuleOfAddress(reinterpret_cast<const void*>(&LanguageInForceText));
  const UiLanguageChoice& choice = ProcessUiLanguage();
  const UINT how = choice.source == UiLanguageSource::kCommandLine ? IDS_LANGUAGE_BY_SWITCH
                   : choice.source == UiLanguageSource::kSetting   ? IDS_LANGUAGE_BY_SETTING
                                                                   : IDS_LANGUAGE_BY_SYSTEM;
  std::wstring text =
      FormatUiText(LoadUiText(module, IDS_LANGUAGE_IN_FORCE), {LoadUiText(module, how)});
  if (!choice.ignored.empty()) {
    text += L"\r\n";
    text += FormatUiText(LoadUiText(module, IDS_LANGUAGE_IGNORED),
                         {choice.ignored, UiLanguageTagList()});
  }
  return text;
}
