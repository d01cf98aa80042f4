// The programs' tables in every language, as built, against the English ones: every text has
// its twin, every dialog and menu exists with the same controls and commands in the same order
// (identifiers never change with the language), each with English's access key, and no key
// twice within one dialog or popup. A text or control missing from a table fails here, by name.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "UiTexts.h"

namespace {

std::string DistFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder + "..\\dist\\";
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(
        static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

std::vector<WORD> Names(HMODULE module, WORD type) {
  std::vector<WORD> names;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(type), CollectName,
                     reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// The string ids of a language's table that hold a text.
std::set<UINT> TextIds(HMODULE module, UiLanguage language) {
  std::set<UINT> ids;
  for (const WORD block : Names(module, 6)) {
    const HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block),
                                        UiLanguageResourceId(language));
    if (!found) continue;
    const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
    const WCHAR* end = p + SizeofResource(module, found) / sizeof(WCHAR);
    for (UINT i = 0; i < 16 && p < end; ++i) {
      const UINT length = *p++;
      if (length) ids.insert((block - 1u) * 16 + i);
      p += length;
    }
  }
  return ids;
}

// A control or menu item as the tables are compared: its id (a menu item's command, 0 for a
// popup or separator), its class (for a menu item, the popup it is in), and its access key,
// lower case, or 0.
struct Item {
  DWORD id;
  std::wstring cls;
  wchar_t key;
  bool operator==(const Item& o) const { return id == o.id && cls == o.cls; }
};

wchar_t AccessKey(const std::wstring& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    const wchar_t c = text[i + 1];
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  }
  return 0;
}

// A dialog template's controls in order (an ordinal class as its number).
std::vector<Item> Controls(const void* dialogTemplate) {
  std::vector<Item> controls;
  const auto* p = static_cast<const WORD*>(dialogTemplate);
  if (!p || p[1] != 0xFFFF) return controls;
  DWORD style = 0;
  std::memcpy(&style, p + 6, sizeof style);
  const WORD items = p[8];
  p += 13;
  const auto name = [&p]() {
    if (*p == 0xFFFF) {
      const std::wstring ordinal = L"#" + std::to_wstring(p[1]);
      p += 2;
      return ordinal;
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(p));
    p += text.size() + 1;
    return text;
  };
  name();
  name();
  name();
  if (style & DS_SETFONT) {
    p += 3;
    name();
  }
  for (WORD i = 0; i < items; ++i) {
    p = reinterpret_cast<const WORD*>((reinterpret_cast<std::uintptr_t>(p) + 3) &
                                      ~std::uintptr_t{3});
    DWORD id = 0, itemStyle = 0;
    std::memcpy(&itemStyle, p + 4, sizeof itemStyle);
    std::memcpy(&id, p + 10, sizeof id);
    p += 12;
    const std::wstring cls = name();
    const bool ordinalTitle = *p == 0xFFFF;
    const std::wstring text = name();
    const WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    const bool noPrefix = (cls == L"Static" || cls == L"#130") && (itemStyle & SS_NOPREFIX);
    controls.push_back({id, cls, ordinalTitle || noPrefix ? L'\0' : AccessKey(text)});
  }
  return controls;
}

// A menu's items in order, each popup's after the item that opens it.
void ReadMenu(const WORD*& p, int popup, int& opened, std::vector<Item>& commands) {
  for (;;) {
    const WORD flags = *p++;
    const bool opens = flags & MF_POPUP;
    const WORD id = opens ? 0 : *p++;
    const std::wstring text(reinterpret_cast<const wchar_t*>(p));
    p += text.size() + 1;
    commands.push_back({id, L"popup " + std::to_wstring(popup), AccessKey(text)});
    if (opens) {
      const int inner = ++opened;
      ReadMenu(p, inner, opened, commands);
    }
    if (flags & MF_END) return;
  }
}

std::vector<Item> Commands(const void* menuTemplate) {
  std::vector<Item> commands;
  const auto* p = static_cast<const WORD*>(menuTemplate);
  if (!p) return commands;
  p += 2;  // version, header size
  int opened = 0;
  ReadMenu(p, 0, opened, commands);
  return commands;
}

std::string Narrow(const std::wstring& text) {
  std::string out(text.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string Key(wchar_t key) {
  const wchar_t text[] = {key, 0};
  std::string quoted(1, '"');
  quoted += Narrow(text);
  quoted += '"';
  return quoted;
}

// What a language's items lack against English's: the same items in the same order, each with
// English's access key, and no key twice among the items of one dialog or popup.
void CompareItems(const std::string& where, const std::vector<Item>& english,
                  const std::vector<Item>& other, std::vector<std::string>& problems) {
  if (other.empty()) {
    problems.push_back(where + " missing");
    return;
  }
  if (other != english) {
    problems.push_back(where + ": not the controls or commands of English");
    return;
  }
  std::map<std::pair<std::wstring, wchar_t>, DWORD> seen;
  for (std::size_t i = 0; i < other.size(); ++i) {
    const Item& item = other[i];
    const std::string what = where + " item " + std::to_string(item.id);
    if (item.key != english[i].key) {
      problems.push_back(what + ": access key " + Key(item.key) + ", English " +
                         Key(english[i].key));
    }
    if (!item.key) continue;
    const auto [at, fresh] = seen.emplace(std::pair{item.cls, item.key}, item.id);
    if (!fresh) {
      problems.push_back(what + ": access key " + Key(item.key) + " also on item " +
                         std::to_string(at->second));
    }
  }
}

// Every table of a module against the English one, as "zh-TW: text 2140 missing".
std::vector<std::string> TableProblems(HMODULE module) {
  std::vector<std::string> problems;
  const std::set<UINT> englishTexts = TextIds(module, UiLanguage::kEnglish);
  if (englishTexts.empty()) problems.push_back("en-US: no texts");
  for (const UiLanguage language : UiLanguages()) {
    const std::string tag = Narrow(UiLanguageTag(language));
    const std::set<UINT> texts = TextIds(module, language);
    for (const UINT id : englishTexts) {
      if (!texts.count(id)) problems.push_back(tag + ": text " + std::to_string(id) + " missing");
    }
    for (const UINT id : texts) {
      if (!englishTexts.count(id)) {
        problems.push_back(tag + ": text " + std::to_string(id) + " not in English");
      }
    }
    for (const WORD id : Names(module, 5)) {
      CompareItems(tag + ": dialog " + std::to_string(id),
                   Controls(FindUiTemplate(module, UiTemplate::kDialog, id, UiLanguage::kEnglish)),
                   Controls(FindUiTemplate(module, UiTemplate::kDialog, id, language)), problems);
    }
    for (const WORD id : Names(module, 4)) {
      CompareItems(tag + ": menu " + std::to_string(id),
                   Commands(FindUiTemplate(module, UiTemplate::kMenu, id, UiLanguage::kEnglish)),
                   Commands(FindUiTemplate(module, UiTemplate::kMenu, id, language)), problems);
    }
  }
  return problems;
}

TEST(UiTables, EveryTextDialogAndMenuInEveryLanguageAsInEnglish) {
  for (const char* file : {"TavrelSetup.exe", "TavrelService.exe", "TavrelLib.dll"}) {
    SCOPED_TRACE(file);
    const HMODULE module =
        LoadLibraryExA((DistFolder() + file).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    for (const std::string& problem : TableProblems(module)) ADD_FAILURE() << problem;
    FreeLibrary(module);
  }
}

// The fixture's tables (ui_tables_fixture.rc, linked into this test) hold what a translator may
// leave behind: a text missing and one too many, a command missing, a control missing, a key
// changed that another item also has. zh-CN is whole and right: nothing of it shows.
TEST(UiTables, NamesEachTwinThatIsMissingOrDiffers) {
  const std::vector<std::string> expected = {
      "zh-TW: text 9001 missing",
      "zh-TW: text 9003 not in English",
      "zh-TW: menu 9200: not the controls or commands of English",
      "ja-JP: dialog 9100: not the controls or commands of English",
      "ja-JP: menu 9200 item 9202: access key \"o\", English \"c\"",
      "ja-JP: menu 9200 item 9202: access key \"o\" also on item 9201",
  };
  EXPECT_EQ(TableProblems(GetModuleHandleW(nullptr)), expected);
}

// Every deliverable names its version, the project's one, its maker, what it is and the
// product, in both languages' blocks; the numbers and the texts agree.
TEST(VersionResources, EveryProgramCarriesTheProjectsVersion) {
  const std::wstring version = L"" TAVREL_VERSION_TEXT;
  for (const char* file :
       {"TavrelSetup.exe", "TavrelService.exe", "TavrelLib.dll", "TavrelScheme.exe"}) {
    SCOPED_TRACE(file);
    const std::string path = DistFolder() + file;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    for (const wchar_t* block : {L"080404b0", L"040904b0"}) {
      const auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars) ||
            !text) {
          return std::wstring();
        }
        return std::wstring(text);
      };
      SCOPED_TRACE(std::string(block, block + 8));
      EXPECT_EQ(value(L"FileVersion"), version);
      EXPECT_EQ(value(L"ProductVersion"), version);
      EXPECT_EQ(value(L"ProductName"), L"Tavrel");
      EXPECT_EQ(value(L"CompanyName"), L"The Tavrel developers");
      EXPECT_FALSE(value(L"FileDescription").empty());
      EXPECT_EQ(value(L"OriginalFilename"), std::wstring(file, file + std::strlen(file)));
    }
  }
}

}  // namespace
