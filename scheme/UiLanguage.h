// The language of the programs' user interface, and how the one in force was chosen. The
// languages are the lines of one table (UiLanguage.cpp): a language added there and given its
// resource tables is a language of every program. Platform-free.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// kChinese is Simplified Chinese (zh-CN), kTraditionalChinese as Taiwan writes it (zh-TW).
enum class UiLanguage { kEnglish, kChinese, kTraditionalChinese, kJapanese };

// Where the language in force came from, strongest first.
enum class UiLanguageSource {
  kCommandLine,  // /lang:zh-CN, /lang:en-US, ...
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

// Every language, English first (the tables' reference).
const std::initializer_list<UiLanguage>& UiLanguages();

// A language's tag or one of its other names ("zh-HK" for zh-TW), in any letter case; nothing
// for any other tag.
std::optional<UiLanguage> UiLanguageFromTag(std::wstring_view tag);
// The tag of a language, as the switch and the setting spell it.
const wchar_t* UiLanguageTag(UiLanguage language);
// Every language's tag, as "en-US, zh-CN, zh-TW, ja-JP".
std::wstring UiLanguageTagList();

// The value of the last /lang: (or -lang:, any case) argument of a command line; nothing when
// there is none. Quotes around an argument are dropped.
std::optional<std::wstring> LanguageSwitchValue(std::wstring_view commandLine);

// Windows' display language: Simplified Chinese as in China (0x0804) and Singapore (0x1004);
// Traditional Chinese as in Taiwan (0x0404), Hong Kong (0x0C04) and Macao (0x1404); Japanese
// (0x0411); English for every other.
UiLanguage UiLanguageOfDisplayLanguage(std::uint16_t langId);
// The same for a POSIX locale name ("zh_TW.UTF-8"): its language and territory.
UiLanguage UiLanguageOfLocaleName(std::string_view locale);

// The switch beats the setting, the setting beats the display language; a switch or setting
// that names no language of ours is passed over (and kept in `ignored`).
UiLanguageChoice ChooseUiLanguage(const std::optional<std::wstring>& switchValue,
                                  const std::optional<std::wstring>& setting,
                                  std::uint16_t displayLanguage);

// The LANGID of the resources of a language: 0x0409 (English, United States), 0x0804
// (Chinese, PRC), 0x0404 (Chinese, Taiwan), 0x0411 (Japanese).
std::uint16_t UiLanguageResourceId(UiLanguage language);

// A text of the tables with its inserts: %1 to %9 become the arguments, %% a percent sign.
std::wstring FormatUiText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);
