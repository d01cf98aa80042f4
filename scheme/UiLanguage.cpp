/*
 * Settles which language the interface uses and fills in its text patterns. LanguageSwitchValue
 * pulls a raw value out of a command line, in the form ChooseUiLanguage takes beside the stored
 * setting. Both candidates go through UiLanguageFromTag, and the display language decides when
 * neither names a known tag. No state is kept between calls, so each result depends on the
 * arguments alone.
 */
#include "UiLanguage.h"

#include <vector>

namespace {

// Folds A to Z only, whatever the locale, which is enough for the ASCII tags and switch name
// compared here.
wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualsFolded(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The arguments of a command line as the C runtime splits them: blanks separate, quotes group
// (and are dropped).
std::vector<std::wstring> SplitArguments(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::wstring current;
  // any records that an argument has begun, even one without characters: a bare "" yields an empty
  // argument, while a run of blanks yields none.
  bool quoted = false, any = false;
  for (const wchar_t c : line) {
    if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace

std::optional<UiLanguage> UiLanguageFromTag(std::wstring_view tag) {
  if (EqualsFolded(tag, L"zh-CN")) return UiLanguage::kChinese;
  if (EqualsFolded(tag, L"en-US")) return UiLanguage::kEnglish;
  return std::nullopt;
}

const wchar_t* UiLanguageTag(UiLanguage language) {
  return language == UiLanguage::kChinese ? L"zh-CN" : L"en-US";
}

std::optional<std::wstring> LanguageSwitchValue(std::wstring_view commandLine) {
  std::optional<std::wstring> value;
  constexpr std::wstring_view kSwitch = L"lang:";
  const std::vector<std::wstring> args = SplitArguments(commandLine);
  // The first argument is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // The size test comes first so that arg[0] exists; six characters, as in "/lang:", are enough
    // and give an empty value.
    if (arg.size() < 1 + kSwitch.size() || (arg[0] != L'/' && arg[0] != L'-')) continue;
    if (!EqualsFolded(std::wstring_view(arg).substr(1, kSwitch.size()), kSwitch)) continue;
    // The loop goes on after a match, so a later switch overwrites an earlier one.
    value = arg.substr(1 + kSwitch.size());
  }
  return value;
}

UiLanguage UiLanguageOfDisplayLanguage(std::uint16_t langId) {
  return langId == 0x0804 || langId == 0x1004 ? UiLanguage::kChinese : UiLanguage::kEnglish;
}

UiLanguageChoice ChooseUiLanguage(const std::optional<std::wstring>& switchValue,
                                  const std::optional<std::wstring>& setting,
                                  std::uint16_t displayLanguage) {
  UiLanguageChoice choice;
  // The setting is looked at only when the switch does not decide, so an unknown setting under
  // a good switch goes unmentioned: it had no say.
  for (const auto& [given, source] : {std::pair{&switchValue, UiLanguageSource::kCommandLine},
                                      std::pair{&setting, UiLanguageSource::kSetting}}) {
    if (!given->has_value()) continue;
    if (const std::optional<UiLanguage> language = UiLanguageFromTag(**given)) {
      choice.language = *language;
      choice.source = source;
      return choice;
    }
    // The switch is tried first, so with switch "fr" and setting "de" it is "fr" that stays here.
    // It also stays when the setting then decides.
    if (choice.ignored.empty()) choice.ignored = **given;
  }
  choice.language = UiLanguageOfDisplayLanguage(displayLanguage);
  choice.source = UiLanguageSource::kSystem;
  return choice;
}

std::uint16_t UiLanguageResourceId(UiLanguage language) {
  return language == UiLanguage::kChinese ? 0x0804 : 0x0409;
}

std::wstring FormatUiText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args) {
  std::wstring text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    // A percent sign at the end, or before any other character, is copied as it stands.
    if (c == L'%' && i + 1 < pattern.size()) {
      const wchar_t next = pattern[i + 1];
      if (next == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      if (next >= L'1' && next <= L'9') {
        const std::size_t index = static_cast<std::size_t>(next - L'1');
        // An insert without an argument vanishes: %3 with two arguments adds nothing. One digit
        // counts, so %12 is the first argument followed by "2". Inserted text is not scanned
        // again, so its percent signs survive.
        if (index < args.size()) text += *(args.begin() + index);
        ++i;
        continue;
      }
    }
    text += c;
  }
  return text;
}
