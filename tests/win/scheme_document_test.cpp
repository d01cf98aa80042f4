// The editor's scheme document: Save and Load through a real scheme folder, the store, the
// mapping operations and the counted reference.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileError.h"
#include "SchemeDocument.h"
#include "SchemeFileView.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "UiTexts.h"
#include "scheme_test_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Chord(std::uint16_t vk, std::uint16_t modifiers) {
  return PackChord({vk, modifiers});
}

std::vector<std::wstring> g_messages;
void RecordMessage(const wchar_t* text) {
  g_messages.emplace_back(text);
}

class SchemeDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    previous_ = SetSchemeErrorReporter(RecordMessage);
    folder.SetPath(t.Path());
    folder.SubFolder("Schemes");
  }
  void TearDown() override { SetSchemeErrorReporter(previous_); }

  std::vector<std::string> SchemeFolderEntries() const { return t.Entries("Schemes\\"); }

  TestFolder t;
  FolderPath folder{true};

 private:
  SchemeErrorReporter previous_ = nullptr;
};

TEST_F(SchemeDocumentTest, SaveAndLoadRoundTrip) {
  ASSERT_TRUE(t.IsFolder("Schemes"));
  Scheme scheme(folder, "tool.kbs");
  scheme.applicationPath = std::string(254, 'p');
  // Held out of CompareChords order; targets in a deliberate non-sorted order.
  scheme.AddMapping({Chord('B', 0), {Chord('Z', 0), Chord('A', kModCtrl), Chord('M', 0)}, "b"});
  scheme.AddMapping({Chord('A', kModCtrl), {Chord('X', 0)}, "ctrl a"});
  scheme.AddMapping({Chord('A', kModShift), {}, ""});
  scheme.AddMapping({Chord(0x70, 0x0008), {Chord(0x71, 0x0F00)}, "extra bits"});
  const std::vector<KeyMapping> held = scheme.mappings;
  EXPECT_TRUE(scheme.Save());
  EXPECT_EQ(scheme.mappings, held) << "Save does not reorder the scheme in memory";

  EXPECT_EQ(t.ReadFile("Schemes\\tool.kbs"), EncodeSchemeBytes(scheme.applicationPath, held));
  EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"tool.kbs"}) << "no temporary left";

  Scheme loaded(folder, "tool.kbs");
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.applicationPath, std::string(254, 'p'));
  const std::vector<KeyMapping> expected = {held[2], held[1], held[0], held[3]};
  EXPECT_EQ(loaded.mappings, expected);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(SchemeDocumentTest, SaveReplacesAnOlderFile) {
  Scheme first(folder, "s.kbs");
  first.AddMapping({Chord('A', 0), {Chord('B', 0)}, "old"});
  first.Save();
  Scheme second(folder, "s.kbs");
  second.applicationPath = "C:\\new.exe";
  second.Save();
  EXPECT_EQ(t.ReadFile("Schemes\\s.kbs").size(), 263u);
  Scheme loaded(folder, "s.kbs");
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.applicationPath, "C:\\new.exe");
  EXPECT_TRUE(loaded.mappings.empty());
}

TEST_F(SchemeDocumentTest, PathTooLongIsRefusedAndNothingWritten) {
  t.WriteFile("Schemes\\s.kbs", EncodeSchemeBytes("C:\\old.exe", {}));
  const Bytes old = t.ReadFile("Schemes\\s.kbs");
  Scheme scheme(folder, "s.kbs");
  scheme.applicationPath = std::string(255, 'p');
  try {
    scheme.Save();
    FAIL() << "a 255-byte path was saved";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), folder.Join("s.kbs"));
    EXPECT_NE(e.Reason().find("254"), std::string::npos) << e.Reason();
  }
  EXPECT_EQ(t.ReadFile("Schemes\\s.kbs"), old);
  EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"s.kbs"});
}

// A destination that cannot be replaced: the save fails, raises the file error, and the old
// file, and nothing else, remains.
TEST_F(SchemeDocumentTest, FailedSaveKeepsTheOldFile) {
  Scheme scheme(folder, "s.kbs");
  scheme.applicationPath = "C:\\new.exe";
  for (std::uint16_t vk = 1; vk < 2000; ++vk) {
    scheme.AddMapping({Chord(vk, 0), {Chord(vk, 1)}, "n"});
  }
  const Bytes old = EncodeSchemeBytes("C:\\old.exe", {{Chord('A', 0), {Chord('B', 0)}, "old"}});

  {
    SCOPED_TRACE("held by a mapped view");
    t.WriteFile("Schemes\\s.kbs", old);
    SchemeFileView holder;
    ASSERT_TRUE(holder.Open(folder.Join("s.kbs")));
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_THROW(scheme.Save(), FileError);
    holder.Close();
    EXPECT_EQ(t.ReadFile("Schemes\\s.kbs"), old);
    EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"s.kbs"});
  }
  {
    // The file is half written when the disk fills: a save that wrote over the old file would
    // have lost it by then.
    SCOPED_TRACE("the disk full part of the way through");
    const std::size_t full = EncodeSchemeBytes(scheme.applicationPath, scheme.mappings).size();
    for (const long long space : {0LL, 4096LL, static_cast<long long>(full / 2 + 1)}) {
      LimitSchemeSaveSpace(space);
      EXPECT_THROW(scheme.Save(), FileError) << space;
      LimitSchemeSaveSpace(-1);
      EXPECT_EQ(t.ReadFile("Schemes\\s.kbs"), old) << space;
      EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"s.kbs"}) << space;
    }
  }
  {
    SCOPED_TRACE("a folder of that name");
    t.MakeFolder("Schemes\\d.kbs");
    t.WriteFile("Schemes\\d.kbs\\inside", {7});
    Scheme named(folder, "d.kbs");
    EXPECT_THROW(named.Save(), FileError);
    EXPECT_TRUE(t.IsFolder("Schemes\\d.kbs"));
    EXPECT_EQ(t.ReadFile("Schemes\\d.kbs\\inside"), Bytes{7});
    EXPECT_EQ(SchemeFolderEntries(), (std::vector<std::string>{"d.kbs", "s.kbs"}));
  }
}

// Encoders that refuse although the checks before them passed: at once, or after part of the
// file went out.
EncodeResult RefuseAtOnce(const std::string&, const std::vector<KeyMapping>&, ByteSink&) {
  return EncodeResult::kTooLarge;
}
EncodeResult RefuseHalfWay(const std::string& path, const std::vector<KeyMapping>& mappings,
                           ByteSink& sink) {
  const Bytes bytes = EncodeSchemeBytes(path, mappings);
  sink.Write(bytes.data(), bytes.size() / 2);
  return EncodeResult::kPathTooLong;
}

TEST_F(SchemeDocumentTest, AnEncoderRefusalWritesNothingAndIsReported) {
  const Bytes old = EncodeSchemeBytes("C:\\old.exe", {{Chord('A', 0), {Chord('B', 0)}, "old"}});
  Scheme scheme(folder, "s.kbs");
  scheme.applicationPath = "C:\\new.exe";
  scheme.AddMapping({Chord('C', 0), {Chord('D', 0)}, "new"});
  struct Case {
    const char* name;
    SchemeEncoder encoder;
    const char* reason;
  };
  const Case cases[] = {{"at once", RefuseAtOnce, "too large"},
                        {"half way", RefuseHalfWay, "254"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.WriteFile("Schemes\\s.kbs", old);
    const SchemeEncoder previous = SetSchemeEncoder(c.encoder);
    try {
      scheme.Save();
      ADD_FAILURE() << "the save reported success";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), folder.Join("s.kbs"));
      EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.Reason();
    }
    // And a scheme of a new name leaves no file behind.
    Scheme fresh(folder, "fresh.kbs");
    EXPECT_THROW(fresh.Save(), FileError);
    SetSchemeEncoder(previous);
    EXPECT_EQ(t.ReadFile("Schemes\\s.kbs"), old);
    EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"s.kbs"});
  }
  EXPECT_TRUE(scheme.Save()) << "the project's encoder is back";
}

// A scanner or indexer holding the old file for a moment, without delete sharing: the save
// waits for it and succeeds.
TEST_F(SchemeDocumentTest, SaveOutlastsAFileHeldForAMoment) {
  t.WriteFile("Schemes\\s.kbs", EncodeSchemeBytes("C:\\old.exe", {}));
  Scheme scheme(folder, "s.kbs");
  scheme.applicationPath = "C:\\new.exe";
  HANDLE holder = ::CreateFileA(folder.Join("s.kbs").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Let go of while the save runs: the first attempt to replace the file meets the holder.
  HANDLE releaser = ::CreateThread(
      nullptr, 0,
      [](void* h) -> DWORD {
        ::Sleep(150);
        ::CloseHandle(static_cast<HANDLE>(h));
        return 0;
      },
      holder, 0, nullptr);
  ASSERT_NE(releaser, nullptr);
  try {
    EXPECT_TRUE(scheme.Save());
  } catch (const FileError& e) {
    ADD_FAILURE() << e.Operation() << " failed with error " << e.SystemError();
  }
  ::WaitForSingleObject(releaser, INFINITE);
  ::CloseHandle(releaser);
  Scheme loaded(folder, "s.kbs");
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.applicationPath, "C:\\new.exe");
  EXPECT_EQ(SchemeFolderEntries(), std::vector<std::string>{"s.kbs"});
}

// The Chinese table holds the Chinese texts of the messages as they always were; the box's
// caption, "Error" by accident of history, is Chinese there too, and stays "Error" in English.
TEST(SchemeMessages, TablesHoldTheTexts) {
  const auto wide = [](const char* utf8) {
    wchar_t buffer[64] = {};
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, 64);
    return std::wstring(buffer);
  };
  const HMODULE self = ::GetModuleHandleW(nullptr);
  const auto zh = [self](UINT id) { return LoadUiText(self, id, UiLanguage::kChinese); };
  const auto en = [self](UINT id) { return LoadUiText(self, id, UiLanguage::kEnglish); };
  EXPECT_EQ(zh(IDS_SCHEME_VERSION_DIFFERS), wide("文件版本不同，无法继续读取"));
  EXPECT_EQ(zh(IDS_SCHEME_DAMAGED), wide("方案文件已损坏，无法读取"));
  EXPECT_EQ(zh(IDS_SCHEME_EXISTS), wide("存在同名方案"));
  // The boxes' caption is the name of the program that carries the table; alone, it has none
  // but the product's.
  EXPECT_EQ(zh(IDS_PROGRAM_NAME), L"Tavrel");
  EXPECT_EQ(en(IDS_PROGRAM_NAME), L"Tavrel");
  EXPECT_EQ(en(IDS_SCHEME_EXISTS), L"A scheme with this name already exists.");
  // The process's own language decides which one the code reports.
  SetProcessUiLanguage({UiLanguage::kChinese, UiLanguageSource::kCommandLine, {}});
  EXPECT_EQ(SchemeText(IDS_SCHEME_EXISTS), zh(IDS_SCHEME_EXISTS));
  SetProcessUiLanguage({UiLanguage::kEnglish, UiLanguageSource::kCommandLine, {}});
  EXPECT_EQ(SchemeText(IDS_SCHEME_EXISTS), en(IDS_SCHEME_EXISTS));
}

TEST_F(SchemeDocumentTest, SaveIntoAMissingFolderRaises) {
  FolderPath missing;
  missing.SetPath(t / "nowhere\\");
  const Scheme scheme(missing, "s.kbs");
  EXPECT_THROW(scheme.Save(), FileError);
  EXPECT_FALSE(t.IsFolder("nowhere"));
}

TEST_F(SchemeDocumentTest, LoadRefusals) {
  Bytes version2 = EncodeSchemeBytes("C:\\v2.exe", {{Chord('A', 0), {}, ""}});
  version2[0] = 2;
  Bytes version0 = version2;
  version0[0] = 0;
  Bytes cut = EncodeSchemeBytes("C:\\cut.exe", {{Chord('A', 0), {Chord('B', 0)}, "text"}});
  cut.pop_back();  // the description's terminator
  Bytes countPast = EncodeSchemeBytes("C:\\c.exe", {});
  countPast[259] = 5;
  Bytes negative = EncodeSchemeBytes("C:\\c.exe", {});
  negative[259] = negative[260] = negative[261] = negative[262] = 0xFF;
  Bytes offsetPast = EncodeSchemeBytes("C:\\c.exe", {{Chord('A', 0), {}, ""}});
  offsetPast[263 + 5] = 0x10;

  const std::string text = "notepad.exe\r\nCtrl+D = Home\r\n" + std::string(300, ' ');
  // The damaged-file box names the file and why (the texts in English).
  SetProcessUiLanguage({UiLanguage::kEnglish, UiLanguageSource::kCommandLine, {}});
  const auto damaged = [](const wchar_t* why) {
    return FormatUiText(SchemeText(IDS_SCHEME_DAMAGED_FILE), {L"bad.kbs", why});
  };
  struct Case {
    const char* name;
    Bytes bytes;
    SchemeFault fault;
    std::wstring message;
  };
  const Case cases[] = {
      {"version 2", version2, SchemeFault::kOtherVersion, SchemeText(IDS_SCHEME_VERSION_DIFFERS)},
      {"version 0", version0, SchemeFault::kOtherVersion, SchemeText(IDS_SCHEME_VERSION_DIFFERS)},
      {"empty file", {}, SchemeFault::kHeaderCut,
       damaged(L"it holds 0 bytes, fewer than the 263 bytes of a scheme file's header")},
      {"header cut", Bytes(100, 1), SchemeFault::kHeaderCut,
       damaged(L"it holds 100 bytes, fewer than the 263 bytes of a scheme file's header")},
      {"text", Bytes(text.begin(), text.end()), SchemeFault::kNotAScheme,
       damaged(L"it does not begin with a version number, so it is no scheme file (a text, "
               L"perhaps)")},
      {"description without terminator", cut, SchemeFault::kBodyOutside,
       damaged(L"the body of mapping 1 lies outside the file")},
      {"count past the end", countPast, SchemeFault::kCountOutside,
       damaged(L"its mapping count 5 does not fit the file")},
      {"negative count", negative, SchemeFault::kCountOutside,
       damaged(L"its mapping count -1 does not fit the file")},
      {"body offset past the end", offsetPast, SchemeFault::kBodyOutside,
       damaged(L"the body of mapping 1 lies outside the file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    t.WriteFile("Schemes\\bad.kbs", c.bytes);
    SchemeStore store(folder);
    const SchemeRef scheme = store.OpenScheme("bad.kbs");
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->fileName, "bad.kbs");
    EXPECT_EQ(scheme->applicationPath, "");
    EXPECT_TRUE(scheme->mappings.empty());
    EXPECT_EQ(scheme->damage.fault, c.fault);
    EXPECT_EQ(g_messages, std::vector<std::wstring>{c.message});
    EXPECT_EQ(t.ReadFile("Schemes\\bad.kbs"), c.bytes) << "the file is left alone";
  }

  g_messages.clear();
  Scheme missing(folder, "missing.kbs");
  EXPECT_FALSE(missing.Load());
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(SchemeDocumentTest, StoreCreatesListsAndOpens) {
  SchemeStore store(folder);
  EXPECT_FALSE(store.OpenScheme(""));
  ASSERT_TRUE(store.CreateScheme("new.kbs"));
  EXPECT_EQ(t.ReadFile("Schemes\\new.kbs"), EncodeSchemeBytes("", {}));
  t.MakeFolder("Schemes\\folder.kbs");
  t.WriteFile("Schemes\\Schemes.lst", {});
  std::vector<std::string> names;
  EXPECT_EQ(store.ListSchemes(names), 1);
  EXPECT_EQ(names, std::vector<std::string>{"new.kbs"});

  const SchemeRef opened = store.OpenScheme("new.kbs");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->RefCount(), 1);
  EXPECT_EQ(opened->applicationPath, "");
  EXPECT_TRUE(opened->mappings.empty());
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(SchemeDocumentTest, CreateSchemeOnAnExistingName) {
  const Bytes old = EncodeSchemeBytes("C:\\kept.exe", {{Chord('A', 0), {}, "kept"}});
  t.WriteFile("Schemes\\s.kbs", old);
  SchemeStore store(folder);
  EXPECT_FALSE(store.CreateScheme("s.kbs"));
  EXPECT_EQ(g_messages, std::vector<std::wstring>{SchemeText(IDS_SCHEME_EXISTS)});
  EXPECT_EQ(t.ReadFile("Schemes\\s.kbs"), old);
}

TEST(SchemeMappings, FirstMatchingChordIsTheOneActedOn) {
  FolderPath none;
  Scheme s(none, "s.kbs");
  const KeyMapping a1{Chord('A', 0), {Chord('1', 0)}, "first"};
  const KeyMapping b{Chord('B', 0), {}, "b"};
  const KeyMapping a2{Chord('A', 0), {Chord('2', 0)}, "second"};
  s.AddMapping(a1);
  s.AddMapping(b);
  s.AddMapping(a2);
  EXPECT_EQ(s.FindMapping('A', 0), 0);
  EXPECT_EQ(s.FindMapping('A', kModShift), -1);
  EXPECT_EQ(s.FindMapping('B', 0), 1);

  KeyMapping out{Chord(9, 9), {Chord(9, 9)}, "untouched"};
  const KeyMapping before = out;
  EXPECT_FALSE(s.GetMapping('C', 0, out));
  EXPECT_EQ(out, before);
  ASSERT_TRUE(s.GetMapping('A', 0, out));
  EXPECT_EQ(out, a1);

  const KeyMapping moved{Chord('Z', kModAlt), {Chord('3', 0)}, "moved"};
  s.ReplaceMapping('A', 0, moved);  // the first 'A' changes in place
  EXPECT_EQ(s.mappings, (std::vector<KeyMapping>{moved, b, a2}));
  s.ReplaceMapping('Q', 0, a1);
  EXPECT_EQ(s.GetMappingCount(), 3);

  EXPECT_TRUE(s.RemoveMapping('B', 0));
  EXPECT_EQ(s.mappings, (std::vector<KeyMapping>{moved, a2}));
  EXPECT_FALSE(s.RemoveMapping('B', 0));
  EXPECT_EQ(s.GetMappingAt(1), a2);
  s.ClearMappings();
  EXPECT_EQ(s.GetMappingCount(), 0);
}

// A scheme that tells when it is destroyed.
class TrackedScheme : public Scheme {
 public:
  TrackedScheme(bool& destroyed) : Scheme(FolderPath(), "t.kbs"), destroyed_(destroyed) {}
  ~TrackedScheme() override { destroyed_ = true; }

 private:
  bool& destroyed_;
};

TEST(SchemeRef, LastReferenceDestroys) {
  bool destroyed = false;
  SchemeRef copy;
  {
    SchemeRef first(new TrackedScheme(destroyed));
    EXPECT_EQ(first->RefCount(), 1);
    copy = first;
    EXPECT_EQ(first->RefCount(), 2);
    SchemeRef moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved->RefCount(), 2);
  }
  EXPECT_FALSE(destroyed) << "the copy keeps it alive";
  EXPECT_EQ(copy->RefCount(), 1);
  copy = copy;
  EXPECT_FALSE(destroyed);
  copy.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
