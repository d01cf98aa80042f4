// The choice of the user interface's language: the /lang: switch, the setting, Windows' display
// language, and what is passed over; the tables' inserts.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "UiLanguage.h"

namespace {

TEST(UiLanguageChoice, SwitchBeatsSettingBeatsDisplayLanguage) {
  using S = UiLanguageSource;
  constexpr UiLanguage zh = UiLanguage::kChinese, en = UiLanguage::kEnglish,
                       tw = UiLanguage::kTraditionalChinese, ja = UiLanguage::kJapanese;
  struct Case {
    const wchar_t* commandLine;
    std::optional<std::wstring> setting;
    std::uint16_t display;
    UiLanguage language;
    UiLanguageSource source;
    const wchar_t* ignored;
  };
  const Case cases[] = {
      {L"TavrelSetup.exe", std::nullopt, 0x0409, en, S::kSystem, L""},
      {L"TavrelSetup.exe", std::nullopt, 0x0804, zh, S::kSystem, L""},
      {L"TavrelSetup.exe", std::nullopt, 0x1004, zh, S::kSystem, L""},  // Singapore
      {L"TavrelSetup.exe", std::nullopt, 0x0404, tw, S::kSystem, L""},  // Taiwan
      {L"TavrelSetup.exe", std::nullopt, 0x0C04, tw, S::kSystem, L""},  // Hong Kong
      {L"TavrelSetup.exe", std::nullopt, 0x1404, tw, S::kSystem, L""},  // Macao
      {L"TavrelSetup.exe", std::nullopt, 0x0411, ja, S::kSystem, L""},
      {L"TavrelSetup.exe", std::nullopt, 0x0407, en, S::kSystem, L""},  // German
      {L"TavrelSetup.exe", std::nullopt, 0x0412, en, S::kSystem, L""},  // Korean
      {L"TavrelSetup.exe", L"zh-CN", 0x0409, zh, S::kSetting, L""},
      {L"TavrelSetup.exe", L"EN-us", 0x0804, en, S::kSetting, L""},
      {L"TavrelSetup.exe /lang:en-US", L"zh-CN", 0x0804, en, S::kCommandLine, L""},
      {L"\"C:\\A B\\TavrelSetup.exe\" -LANG:zh-cn", std::nullopt, 0x0409, zh, S::kCommandLine, L""},
      {L"TavrelSetup.exe \"/lang:zh-CN\"", std::nullopt, 0x0409, zh, S::kCommandLine, L""},
      // The last switch counts, as with any repeated option.
      {L"TavrelSetup.exe /lang:zh-CN /lang:en-US", std::nullopt, 0x0804, en, S::kCommandLine, L""},
      {L"TavrelSetup.exe", L"zh-TW", 0x0804, tw, S::kSetting, L""},
      {L"TavrelSetup.exe", L"zh-hk", 0x0409, tw, S::kSetting, L""},
      {L"TavrelSetup.exe", L"ja-JP", 0x0404, ja, S::kSetting, L""},
      {L"TavrelSetup.exe /lang:zh-TW", L"zh-CN", 0x0409, tw, S::kCommandLine, L""},
      {L"TavrelSetup.exe /lang:zh-HK", std::nullopt, 0x0411, tw, S::kCommandLine, L""},
      {L"TavrelSetup.exe /lang:JA-jp", L"zh-TW", 0x0804, ja, S::kCommandLine, L""},
      {L"TavrelSetup.exe /lang:en-US", std::nullopt, 0x0411, en, S::kCommandLine, L""},
      // Unknown ones are passed over, and named; the other Chinese tags are no tags of ours.
      {L"TavrelSetup.exe /lang:zh-MO", L"zh-CN", 0x0409, zh, S::kSetting, L"zh-MO"},
      {L"TavrelSetup.exe /lang:ja", L"fr", 0x0409, en, S::kSystem, L"ja"},
      {L"TavrelSetup.exe", L"zh-Hant", 0x0404, tw, S::kSystem, L"zh-Hant"},
      {L"TavrelSetup.exe", L"", 0x0804, zh, S::kSystem, L""},
      {L"TavrelSetup.exe", L"de-DE", 0x0804, zh, S::kSystem, L"de-DE"},
      {L"TavrelSetup.exe /lang:", std::nullopt, 0x0409, en, S::kSystem, L""},
      // The program's own path is no switch, nor is an argument that only starts like one.
      {L"/lang:zh-CN", std::nullopt, 0x0409, en, S::kSystem, L""},
      {L"TavrelSetup.exe /language:zh-CN", std::nullopt, 0x0409, en, S::kSystem, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << testing::PrintToString(std::wstring(c.commandLine))
                                    << " setting " << testing::PrintToString(c.setting));
    const UiLanguageChoice choice =
        ChooseUiLanguage(LanguageSwitchValue(c.commandLine), c.setting, c.display);
    EXPECT_EQ(choice.language, c.language);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.ignored, c.ignored);
  }
}

TEST(UiLanguageChoice, TagsAndResourceLanguages) {
  struct Line {
    UiLanguage language;
    const wchar_t* tag;
    std::uint16_t resources;
  };
  const Line lines[] = {{UiLanguage::kEnglish, L"en-US", 0x0409},
                        {UiLanguage::kChinese, L"zh-CN", 0x0804},
                        {UiLanguage::kTraditionalChinese, L"zh-TW", 0x0404},
                        {UiLanguage::kJapanese, L"ja-JP", 0x0411}};
  ASSERT_EQ(UiLanguages().size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(*(UiLanguages().begin() + i), lines[i].language);
    EXPECT_EQ(std::wstring(UiLanguageTag(lines[i].language)), lines[i].tag);
    EXPECT_EQ(UiLanguageResourceId(lines[i].language), lines[i].resources);
    EXPECT_EQ(UiLanguageFromTag(lines[i].tag), lines[i].language);
  }
  EXPECT_EQ(UiLanguageTagList(), L"en-US, zh-CN, zh-TW, ja-JP");
  EXPECT_EQ(UiLanguageFromTag(L"zh-SG"), std::nullopt);
  EXPECT_EQ(UiLanguageFromTag(L"zh-CN "), std::nullopt);
}

// The scheme tool's language where there is no Windows: the locale, by language and territory
// as the display languages above.
TEST(UiLanguageChoice, LocaleNamesAsDisplayLanguages) {
  const std::pair<const char*, UiLanguage> cases[] = {
      {"zh_CN.UTF-8", UiLanguage::kChinese},
      {"zh_SG", UiLanguage::kChinese},
      {"zh_TW.UTF-8", UiLanguage::kTraditionalChinese},
      {"zh_HK.Big5", UiLanguage::kTraditionalChinese},
      {"zh_MO", UiLanguage::kTraditionalChinese},
      {"ja_JP.UTF-8", UiLanguage::kJapanese},
      {"ja_JP.eucJP@x", UiLanguage::kJapanese},
      {"en_US.UTF-8", UiLanguage::kEnglish},
      {"C.UTF-8", UiLanguage::kEnglish},
      {"zh", UiLanguage::kEnglish},
      {"zh_TWX", UiLanguage::kEnglish},
      {"", UiLanguage::kEnglish}};
  for (const auto& [locale, language] : cases) {
    EXPECT_EQ(UiLanguageOfLocaleName(locale), language) << locale;
  }
}

TEST(FormatUiText, InsertsByNumberInAnyOrder) {
  EXPECT_EQ(FormatUiText(L"%1时出错：无法%2文件", {L"保存方案", L"替换"}), L"保存方案时出错：无法替换文件");
  EXPECT_EQ(FormatUiText(L"%2 before %1, 100%%", {L"a", L"b"}), L"b before a, 100%");
  // A number without its argument stays empty; a lone % at the end stays.
  EXPECT_EQ(FormatUiText(L"[%3]%", {L"a"}), L"[]%");
}

}  // namespace
