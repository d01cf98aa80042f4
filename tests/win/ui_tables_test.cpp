// The programs' tables in both languages, as built: every text of one language has its twin in
// the other, and every dialog and menu exists in both with the same controls and commands in the
// same order (identifiers never change with the language). A text or control added to one
// table only fails here.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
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
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

std::vector<WORD> Names(HMODULE module, WORD type) {
  std::vector<WORD> names;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(type), CollectName, reinterpret_cast<LONG_PTR>(&names));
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

// A dialog template's controls, each as its id and class (an ordinal class as its number).
std::vector<std::pair<DWORD, std::wstring>> Controls(const void* dialogTemplate) {
  std::vector<std::pair<DWORD, std::wstring>> controls;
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
    p = reinterpret_cast<const WORD*>((reinterpret_cast<std::uintptr_t>(p) + 3) & ~std::uintptr_t{3});
    DWORD id = 0;
    std::memcpy(&id, p + 10, sizeof id);
    p += 12;
    const std::wstring cls = name();
    name();
    const WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    controls.emplace_back(id, cls);
  }
  return controls;
}

// A menu template's commands in order (0 for a separator or a popup).
std::vector<WORD> Commands(const void* menuTemplate) {
  std::vector<WORD> commands;
  const auto* p = static_cast<const WORD*>(menuTemplate);
  if (!p) return commands;
  p += 2;  // version, header size
  int depth = 1;
  while (depth > 0) {
    const WORD flags = *p++;
    const bool popup = flags & MF_POPUP;
    commands.push_back(popup ? 0 : *p);
    if (!popup) ++p;
    while (*p++) {
    }
    if (popup) ++depth;
    if (flags & MF_END) --depth;
  }
  return commands;
}

std::string IdList(const std::set<UINT>& ids) {
  std::string out;
  for (const UINT id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
  return out;
}

// What keeps a module's tables from being twins, one line each; none when they are.
std::vector<std::string> TwinProblems(HMODULE module) {
  std::vector<std::string> problems;
  const std::set<UINT> chinese = TextIds(module, UiLanguage::kChinese);
  const std::set<UINT> english = TextIds(module, UiLanguage::kEnglish);
  if (chinese.empty()) problems.push_back("no Chinese texts");
  std::set<UINT> onlyOne;
  for (const UINT id : chinese) {
    if (!english.count(id)) onlyOne.insert(id);
  }
  for (const UINT id : english) {
    if (!chinese.count(id)) onlyOne.insert(id);
  }
  if (!onlyOne.empty()) problems.push_back("texts in one language only: " + IdList(onlyOne));
  for (const WORD id : Names(module, 5)) {
    const auto zh = Controls(FindUiTemplate(module, UiTemplate::kDialog, id, UiLanguage::kChinese));
    const auto en = Controls(FindUiTemplate(module, UiTemplate::kDialog, id, UiLanguage::kEnglish));
    if (zh.empty() || zh != en) problems.push_back("dialog " + std::to_string(id) + " differs");
  }
  for (const WORD id : Names(module, 4)) {
    const auto zh = Commands(FindUiTemplate(module, UiTemplate::kMenu, id, UiLanguage::kChinese));
    const auto en = Commands(FindUiTemplate(module, UiTemplate::kMenu, id, UiLanguage::kEnglish));
    if (zh.empty() || zh != en) problems.push_back("menu " + std::to_string(id) + " differs");
  }
  return problems;
}

HMODULE LoadTables(const std::string& path) {
  return LoadLibraryExA(path.c_str(), nullptr,
                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

TEST(UiTables, EveryTextDialogAndMenuInBothLanguagesAlike) {
  for (const char* file : {"TavrelSetup.exe", "TavrelService.exe", "TavrelLib.dll"}) {
    SCOPED_TRACE(file);
    const HMODULE module = LoadTables(DistFolder() + file);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(TwinProblems(module), std::vector<std::string>{});
    FreeLibrary(module);
  }
}

// Every deliverable names its version, the project's one, its maker, what it is and the
// product, in both languages' blocks; the numbers and the texts agree.
TEST(VersionResources, EveryProgramCarriesTheProjectsVersion) {
  const std::wstring version = L"" TAVREL_VERSION_TEXT;
  for (const char* file : {"TavrelSetup.exe", "TavrelService.exe", "TavrelLib.dll", "TavrelScheme.exe"}) {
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
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars) || !text) {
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

// The check itself, on tables built to lack twins (ui_tables_fixture.rc): a text, a dialog's
// control and a menu command in one language only each show.
TEST(UiTables, ATableWithAMissingTwinFails) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self);
  path.erase(path.find_last_of('\\') + 1);
  const HMODULE module = LoadTables(path + "ui_tables_fixture.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(TwinProblems(module),
            (std::vector<std::string>{"texts in one language only: 2, 17", "dialog 100 differs",
                                      "menu 200 differs"}));
  FreeLibrary(module);
}

}  // namespace
