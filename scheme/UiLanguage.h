// The language of the programs' user interface: English or Simplified Chinese, and how the one
// in force was chosen. Platform-free.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

enum class UiLanguage { kEnglish, kChinese };

// Where the language in force came from, strongest first.
enum class UiLanguageSource {
  kCommandLine,  // /lang:zh-CN or /lang:en-US
  kSetting,      // the value Language under HKCU\Software\Tavrel
  kSystem,       // Windows' display language
};

struct UiLanguageChoice {
  UiLanguage language = UiLanguage::kEnglish;
  UiLanguageSource source = UiLanguageSource::kSystem;
  // A /lang: switch or setting that names no language of ours, which the About box then names
  // (empty when there was none): it was passed over, not obeyed.
  std::wstring ignored;
};

// "zh-CN" and "en-US", in any letter case; nothing for any other tag.
std::optional<UiLanguage> UiLanguageFromTag(std::wstring_view tag);
// The tag of a language, as the switch and the setting spell it.
const wchar_t* UiLanguageTag(UiLanguage language);

// The value of the last /lang: (or -lang:, any case) argument of a command line; nothing when
// there is none. Quotes around an argument are dropped.
std::optional<std::wstring> LanguageSwitchValue(std::wstring_view commandLine);

// Windows' display language: Chinese for Simplified Chinese as in China (0x0804) and in
// Singapore (0x1004); English for every other, Traditional Chinese (Taiwan, Hong Kong, Macao)
// included, as long as there is no Traditional Chinese.
UiLanguage UiLanguageOfDisplayLanguage(std::uint16_t langId);

// The switch beats the setting, the setting beats the display language; a switch or setting
// that names no language of ours is passed over (and kept in `ignored`).
UiLanguageChoice ChooseUiLanguage(const std::optional<std::wstring>& switchValue,
                                  const std::optional<std::wstring>& setting,
                                  std::uint16_t displayLanguage);

// The LANGID of the resources of a language: 0x0409 (English, United States) or 0x0804
// (Chinese, PRC).
std::uint16_t UiLanguageResourceId(UiLanguage language);

// A text of the tables with its inserts: %1 to %9 become the arguments, %% a percent sign.
std::wstring FormatUiText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);
