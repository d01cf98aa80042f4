// The choice of the user interface's language: the /lang: switch, the setting, Windows' display
// language, and what is passed over; the tables' inserts.
#include <gtest/gtest.h>

#include "UiLanguage.h"

namespace {

TEST(UiLanguageChoice, SwitchBeatsSettingBeatsDisplayLanguage) {
  using S = UiLanguageSource;
  constexpr UiLanguage zh = UiLanguage::kChinese, en = UiLanguage::kEnglish;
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
      // Traditional Chinese gets English until there is a Traditional Chinese.
      {L"TavrelSetup.exe", std::nullopt, 0x0404, en, S::kSystem, L""},  // Taiwan
      {L"TavrelSetup.exe", std::nullopt, 0x0C04, en, S::kSystem, L""},  // Hong Kong
      {L"TavrelSetup.exe", std::nullopt, 0x1404, en, S::kSystem, L""},  // Macao
      {L"TavrelSetup.exe", std::nullopt, 0x0407, en, S::kSystem, L""},  // German
      {L"TavrelSetup.exe", L"zh-CN", 0x0409, zh, S::kSetting, L""},
      {L"TavrelSetup.exe", L"EN-us", 0x0804, en, S::kSetting, L""},
      {L"TavrelSetup.exe /lang:en-US", L"zh-CN", 0x0804, en, S::kCommandLine, L""},
      {L"\"C:\\A B\\TavrelSetup.exe\" -LANG:zh-cn", std::nullopt, 0x0409, zh, S::kCommandLine, L""},
      {L"TavrelSetup.exe \"/lang:zh-CN\"", std::nullopt, 0x0409, zh, S::kCommandLine, L""},
      // The last switch counts, as with any repeated option.
      {L"TavrelSetup.exe /lang:zh-CN /lang:en-US", std::nullopt, 0x0804, en, S::kCommandLine, L""},
      // Unknown ones are passed over, and named.
      {L"TavrelSetup.exe /lang:zh-TW", L"zh-CN", 0x0409, zh, S::kSetting, L"zh-TW"},
      {L"TavrelSetup.exe /lang:zh-TW", L"fr", 0x0409, en, S::kSystem, L"zh-TW"},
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
  EXPECT_EQ(std::wstring(UiLanguageTag(UiLanguage::kChinese)), L"zh-CN");
  EXPECT_EQ(std::wstring(UiLanguageTag(UiLanguage::kEnglish)), L"en-US");
  EXPECT_EQ(UiLanguageResourceId(UiLanguage::kChinese), 0x0804);
  EXPECT_EQ(UiLanguageResourceId(UiLanguage::kEnglish), 0x0409);
  EXPECT_EQ(UiLanguageFromTag(L"zh-SG"), std::nullopt);
  EXPECT_EQ(UiLanguageFromTag(L"zh-CN "), std::nullopt);
}

TEST(FormatUiText, InsertsByNumberInAnyOrder) {
  EXPECT_EQ(FormatUiText(L"%1时出错：无法%2文件", {L"保存方案", L"替换"}), L"保存方案时出错：无法替换文件");
  EXPECT_EQ(FormatUiText(L"%2 before %1, 100%%", {L"a", L"b"}), L"b before a, 100%");
  // A number without its argument stays empty; a lone % at the end stays.
  EXPECT_EQ(FormatUiText(L"[%3]%", {L"a"}), L"[]%");
}

}  // namespace
