// The scheme index over real folders and files: rebuild, failures, expansion and look-up.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FileError.h"
#include "SchemeFileView.h"
#include "CanonicalPath.h"
#include "SchemeIndex.h"
#include "import_patch.h"
#include "tracking_fixture.h"

namespace tracking {
namespace {

class SchemeIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    schemes_ = temp_.Path() + "Schemes\\";
    ASSERT_TRUE(CreateDirectoryA(schemes_.c_str(), nullptr));
    folder_ = Folder(schemes_);
    ASSERT_EQ(folder_.Path(), schemes_);
  }
  std::string Index() const { return schemes_ + kSchemeIndexName; }
  std::string Find(const std::string& app) const {
    char out[kIndexFieldSize];
    if (!FindSchemeForApplication(folder_, app.c_str(), out)) return "<none>";
    return out;
  }

  TempFolder temp_;
  std::string schemes_;
  FolderPath folder_;
  RecordingReporter reporter_;
};

TEST_F(SchemeIndexTest, NoSchemeFileDeletesTheIndex) {
  WriteBytes(Index(), IndexBytes({{"c:\\old.exe", schemes_ + "old.kbs"}}));
  ASSERT_TRUE(CreateDirectoryA((schemes_ + "folder.kbs").c_str(), nullptr));  // not a scheme
  WriteBytes(schemes_ + "notes.txt", {1, 2, 3});
  RebuildSchemeIndex(folder_, reporter_);
  EXPECT_EQ(GetFileAttributesA(Index().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(reporter_.reports.empty());
  EXPECT_EQ(Find("c:\\old.exe"), "<none>");
}

TEST_F(SchemeIndexTest, RecordsAreSortedUnreadableFirstAndBothSchemesOfOneApplicationKept) {
  WriteScheme(schemes_ + "b.kbs", "C:\\Tools\\Zed.exe");
  WriteScheme(schemes_ + "a.kbs", "C:\\Tools\\Edit.exe");
  WriteScheme(schemes_ + "c.kbs", "C:\\Apps\\first.exe");
  WriteScheme(schemes_ + "d.kbs", "c:\\tools\\edit.exe");
  FileLock unreadable(schemes_ + "c.kbs");
  ASSERT_TRUE(unreadable.Held());
  RebuildSchemeIndex(folder_, reporter_);
  unreadable.Release();
  EXPECT_TRUE(reporter_.reports.empty());

  // Two schemes for one application: both kept, in the order of their file names, and the
  // first one answers, whatever order the folder listed them in.
  EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"", schemes_ + "c.kbs"},
                                                    {"C:\\Tools\\Edit.exe", schemes_ + "a.kbs"},
                                                    {"c:\\tools\\edit.exe", schemes_ + "d.kbs"},
                                                    {"C:\\Tools\\Zed.exe", schemes_ + "b.kbs"}}))
      << "unreadable: empty path, sorted first";
  EXPECT_EQ(Find("c:\\tools\\EDIT.EXE"), schemes_ + "a.kbs");
  EXPECT_EQ(Find("C:\\TOOLS\\ZED.EXE"), schemes_ + "b.kbs");
  EXPECT_EQ(Find("C:\\Apps\\first.exe"), "<none>") << "its file could not be read";
  EXPECT_EQ(Find(""), "<none>") << "the empty path of an unreadable file matches nothing";
}

// A file that does not read whole gets no record: a copy cut short whose header still names the
// program (its name sorts first) and a file of text leave the good scheme in force.
TEST_F(SchemeIndexTest, FilesThatDoNotReadWholeGetNoRecord) {
  const std::vector<std::uint8_t> good = EncodeSchemeBytes(
      "notepad.exe", {{PackChord({'K', kModCtrl | kModShift}), {PackChord({VK_HOME, 0})}, "home"}});
  WriteBytes(schemes_ + "Notepad.kbs", good);
  const std::string text = "notepad.exe\r\nCtrl+Shift+K = Home\r\n" + std::string(300, '#');
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"body cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"records cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 263 + 4)},
      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)},
      {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(schemes_ + "Broken.kbs", c.bytes);
    RebuildSchemeIndex(folder_, reporter_);
    EXPECT_TRUE(reporter_.reports.empty());
    EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"notepad.exe", schemes_ + "Notepad.kbs"}}));
    EXPECT_EQ(Find("C:\\Windows\\notepad.exe"), schemes_ + "Notepad.kbs");
  }
}

TEST_F(SchemeIndexTest, OneSchemeFileIsFoundWhateverTheCase) {
  WriteScheme(schemes_ + "edit.kbs", "C:\\Tools\\Edit.exe");
  RebuildSchemeIndex(folder_, reporter_);
  EXPECT_EQ(Find("c:\\tools\\EDIT.EXE"), schemes_ + "edit.kbs");
  EXPECT_EQ(Find("c:\\tools\\EDIT.EX"), "<none>");
  EXPECT_EQ(Find("c:\\tools\\EDIT.EXEC"), "<none>");
}

TEST_F(SchemeIndexTest, ASchemeFileWhosePathDoesNotFitIsLeftOut) {
  // Only the wide API with the long-path prefix makes such a name; the rebuild finds it by
  // listing the folder.
  const std::string longName = std::string(kIndexFieldSize - schemes_.size(), 'x') + ".kbs";
  const std::wstring widePath = L"\\\\?\\" + std::wstring(schemes_.begin(), schemes_.end()) +
                                std::wstring(longName.begin(), longName.end());
  const auto bytes = EncodeSchemeBytes("C:\\long.exe", {});
  HANDLE h = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  WriteScheme(schemes_ + "short.kbs", "C:\\short.exe");

  RebuildSchemeIndex(folder_, reporter_);
  EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"C:\\short.exe", schemes_ + "short.kbs"}}));
  EXPECT_EQ(Find("C:\\long.exe"), "<none>");
  DeleteFileW(widePath.c_str());
}

TEST_F(SchemeIndexTest, TheProgramsBesideTheSchemeFolderTakeNoSchemeForEveryProgram) {
  WriteScheme(schemes_ + "every.kbs", "*");
  WriteScheme(schemes_ + "service.kbs", "TavrelService.exe");
  RebuildSchemeIndex(folder_, reporter_);
  const struct {
    std::string program;
    std::string scheme;
    IndexMatch match;
  } cases[] = {
      {temp_.Path() + "TavrelSetup.exe", "<none>", IndexMatch::kNone},
      {temp_.Path() + "TavrelService.exe", schemes_ + "service.kbs", IndexMatch::kProgramName},
      {temp_.Path() + "Tools\\x.exe", schemes_ + "every.kbs", IndexMatch::kEveryProgram},
      {"C:\\Other\\TavrelSetup.exe", schemes_ + "every.kbs", IndexMatch::kEveryProgram},
  };
  for (const auto& c : cases) {
    char out[kIndexFieldSize];
    IndexMatch match = IndexMatch::kFullPath;
    const bool found = FindSchemeForApplication(folder_, c.program.c_str(), out, &match);
    EXPECT_EQ(found ? std::string(out) : "<none>", c.scheme) << c.program;
    EXPECT_EQ(match, c.match) << c.program;
  }
}

TEST_F(SchemeIndexTest, PercentPathsAreExpandedAndResorted) {
  const std::string windir = Environment("WINDIR");
  ASSERT_FALSE(windir.empty());
  // "~" sorts after every letter, so the unexpanded path would sort last.
  WriteScheme(schemes_ + "n.kbs", "%WINDIR%\\notepad.exe");
  WriteScheme(schemes_ + "z.kbs", "~\\z.exe");
  WriteScheme(schemes_ + "u.kbs", "%TAVREL_SURELY_UNDEFINED%\\u.exe");
  WriteScheme(schemes_ + "h.kbs", "C:\\%WINDIR%\\h.exe");
  RebuildSchemeIndex(folder_, reporter_);

  const auto entries = ReadIndex(Index());
  std::vector<Entry> expected = {{windir + "\\notepad.exe", schemes_ + "n.kbs"},
                                 {"~\\z.exe", schemes_ + "z.kbs"},
                                 {"%TAVREL_SURELY_UNDEFINED%\\u.exe", schemes_ + "u.kbs"},
                                 {"C:\\%WINDIR%\\h.exe", schemes_ + "h.kbs"}};
  std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) {
    return CompareIndexText(a.application, b.application) < 0;
  });
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Find(windir + "\\NOTEPAD.EXE"), schemes_ + "n.kbs");

  // The scheme file keeps the unexpanded form.
  SchemeFileView view;
  ASSERT_TRUE(view.Open(schemes_ + "n.kbs"));
  EXPECT_EQ(view.GetApplicationPath(), "%WINDIR%\\notepad.exe");
}

// A program file with a long name in a folder with a long name: its short (8.3) path, which a
// scheme may hold, differs from the long path the system reports for the running program.
struct LongNamedProgram {
  explicit LongNamedProgram(const std::string& base) {
    folder = base + "Long Folder Name";
    CreateDirectoryA(folder.c_str(), nullptr);
    path = folder + "\\Program With Spaces.exe";
    WriteBytes(path, {'M', 'Z'});
    char buffer[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) shortPath.assign(buffer, n);
  }
  std::string folder, path, shortPath;
};

// The index holds a full path in the form the system reports for the running program: the long
// form of a short name, where the file exists; a path whose file is missing stays as written.
TEST_F(SchemeIndexTest, AShortNameIsIndexedInTheLongFormTheSystemReports) {
  const LongNamedProgram program(temp_.Path());
  if (program.shortPath.empty() || program.shortPath == program.path) {
    GTEST_SKIP() << "no short names on this file system";
  }
  WriteScheme(schemes_ + "short.kbs", program.shortPath);
  WriteScheme(schemes_ + "gone.kbs", "C:\\GONE~1\\MISSIN~1.EXE");
  RebuildSchemeIndex(folder_, reporter_);
  EXPECT_EQ(Find(program.path), schemes_ + "short.kbs") << program.shortPath;
  EXPECT_EQ(Find("C:\\GONE~1\\MISSIN~1.EXE"), schemes_ + "gone.kbs");
}

// GetFinalPathNameByHandleA, as Windows answers it for a file opened through a subst drive or a
// mapped network drive: the real volume, or the share. Wine has neither kind of drive.
std::string g_finalPath;
DWORD WINAPI FakeFinalPath(HANDLE, LPSTR buffer, DWORD size, DWORD flags) {
  if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) return 0;
  if (g_finalPath.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (g_finalPath.size() >= size) return static_cast<DWORD>(g_finalPath.size() + 1);
  std::memcpy(buffer, g_finalPath.c_str(), g_finalPath.size() + 1);
  return static_cast<DWORD>(g_finalPath.size());
}

TEST_F(SchemeIndexTest, ASchemeOnASubstOrMappedDriveIsIndexedOnTheRealVolume) {
  const std::string file = temp_.Path() + "Tool.exe";
  WriteBytes(file, {'M', 'Z'});
  ImportPatch patch(GetModuleHandleW(nullptr), "GetFinalPathNameByHandleA",
                    reinterpret_cast<void*>(&FakeFinalPath));
  ASSERT_TRUE(patch.Applied());
  const struct {
    const char* answer;   // the system's name of the file; empty: it cannot say
    const char* program;  // what the system then reports for the running program
  } cases[] = {
      {"\\\\?\\D:\\Real\\Tool.exe", "d:\\real\\TOOL.exe"},                    // subst S: D:\Real
      {"\\\\?\\UNC\\server\\share\\Tool.exe", "\\\\server\\share\\Tool.exe"},  // net use
      {"", nullptr},  // no answer: the long form of the path, here the path itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    g_finalPath = c.answer;
    WriteScheme(schemes_ + "tool.kbs", file);
    RebuildSchemeIndex(folder_, reporter_);
    const auto entries = ReadIndex(Index());
    ASSERT_EQ(entries.size(), 1u);
    if (c.program) {
      EXPECT_EQ(Find(c.program), schemes_ + "tool.kbs");
      EXPECT_EQ(Find(file), "<none>") << "the form the system never reports";
    } else {
      EXPECT_EQ(entries[0].application, file);
    }
  }
}

// GetFinalPathNameByHandleA as the system answers it, except for one program that it names on
// a volume whose name sorts before every other (a subst drive A: over the program's folder).
ImportPatch* g_finalPathPatch = nullptr;
DWORD WINAPI MovingFinalPath(HANDLE file, LPSTR buffer, DWORD size, DWORD flags) {
  char real[MAX_PATH * 2];
  const DWORD n = g_finalPathPatch->Original<decltype(&GetFinalPathNameByHandleA)>()(
      file, real, sizeof real, flags);
  if (n == 0 || n >= sizeof real) return n;
  std::string answer(real, n);
  const std::string moved = "\\M.exe";
  if (answer.size() > moved.size() &&
      _stricmp(answer.c_str() + answer.size() - moved.size(), moved.c_str()) == 0) {
    answer = "\\\\?\\A:\\Moved\\M.exe";
  }
  if (answer.size() >= size) return static_cast<DWORD>(answer.size() + 1);
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  return static_cast<DWORD>(answer.size());
}

// Full paths rewritten to the system's form after the sort: the index is sorted again, so that
// the look-up's binary search finds every one of them, the one that moved ahead too.
TEST_F(SchemeIndexTest, PathsRewrittenToTheSystemsFormAreSortedAgain) {
  for (const char* name : {"A.exe", "M.exe", "Z.exe"}) {
    WriteBytes(temp_.Path() + name, {'M', 'Z'});
    WriteScheme(schemes_ + std::string(name) + ".kbs", temp_.Path() + name);
  }
  ImportPatch patch(GetModuleHandleW(nullptr), "GetFinalPathNameByHandleA",
                    reinterpret_cast<void*>(&MovingFinalPath));
  ASSERT_TRUE(patch.Applied());
  g_finalPathPatch = &patch;
  RebuildSchemeIndex(folder_, reporter_);
  const auto entries = ReadIndex(Index());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].application, "A:\\Moved\\M.exe");
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LT(CompareIndexText(entries[i - 1].application, entries[i].application), 0)
        << entries[i - 1].application << " before " << entries[i].application;
  }
  EXPECT_EQ(Find("A:\\Moved\\M.exe"), schemes_ + "M.exe.kbs");
  for (const char* name : {"A.exe", "Z.exe"}) {
    std::string real;
    ASSERT_TRUE(CanonicalFilePath(temp_.Path() + name, real));
    EXPECT_EQ(Find(real), schemes_ + std::string(name) + ".kbs") << real;
  }
}

// The files of the folder other than the scheme files and the index: leftovers of a rebuild.
// (A folder listing as the e2e driver's List, which this test does not link.)
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == ".." || name == kSchemeIndexName) continue;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kbs") == 0) continue;
    out.push_back(name);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return out;
}

FILETIME LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

TEST_F(SchemeIndexTest, TheIndexIsReplacedWholeWhileALookUpHoldsIt) {
  SetEnvironmentVariableA("TAVREL_TRACKING_DIR", "b");
  WriteScheme(schemes_ + "z.kbs", "z.exe");
  WriteScheme(schemes_ + "b.kbs", "%TAVREL_TRACKING_DIR%.exe");
  RebuildSchemeIndex(folder_, reporter_);
  const auto old = ReadBytes(Index());
  // A last-write time long past: the keyboard side sees a new index by this time alone.
  const FILETIME longAgo{0x256D4000u, 0x01BF53EBu};  // 2000-01-01
  {
    HANDLE h = CreateFileA(Index().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &longAgo));
    CloseHandle(h);
  }
  // Held open as a look-up in another program holds it, at the moment of the rebuild.
  HANDLE reader = CreateFileA(Index().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);

  WriteScheme(schemes_ + "a.kbs", "a.exe");
  RebuildSchemeIndex(folder_, reporter_);
  EXPECT_TRUE(reporter_.reports.empty());
  EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"a.exe", schemes_ + "a.kbs"},
                                                    {"b.exe", schemes_ + "b.kbs"},
                                                    {"z.exe", schemes_ + "z.kbs"}}));
  const FILETIME now = LastWrite(Index());
  EXPECT_NE(CompareFileTime(&now, &longAgo), 0) << "the last-write time did not change";

  // The reader goes on reading the index it opened, whole.
  std::vector<std::uint8_t> seen(old.size() + 1);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &read, nullptr));
  seen.resize(read);
  EXPECT_EQ(seen, old);
  CloseHandle(reader);
  EXPECT_TRUE(Leftovers(schemes_).empty()) << Leftovers(schemes_).front();
}

// A look-up in another program while the editor or the service rebuilds: made here from inside
// the rebuild's own writes, it must find the old index, neither held shut nor half written.
const FolderPath* g_lookUpFolder = nullptr;
std::vector<std::string> g_lookUpsDuringWrites;
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn g_writeFile = nullptr;
BOOL WINAPI WriteWithALookUp(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED at) {
  char found[kIndexFieldSize];
  g_lookUpsDuringWrites.push_back(
      FindSchemeForApplication(*g_lookUpFolder, "c:\\old.exe", found) ? found : "<none>");
  return g_writeFile(file, data, size, written, at);
}

TEST_F(SchemeIndexTest, ALookUpDuringARebuildFindsTheOldIndex) {
  WriteScheme(schemes_ + "new.kbs", "C:\\new.exe");
  WriteBytes(Index(), IndexBytes({{"C:\\old.exe", schemes_ + "old.kbs"}}));
  {
    ImportPatch patch(GetModuleHandleA(nullptr), "WriteFile",
                      reinterpret_cast<void*>(WriteWithALookUp));
    ASSERT_TRUE(patch.Applied());
    g_writeFile = patch.Original<WriteFileFn>();
    g_lookUpFolder = &folder_;
    g_lookUpsDuringWrites.clear();
    RebuildSchemeIndex(folder_, reporter_);
  }
  EXPECT_TRUE(reporter_.reports.empty());
  ASSERT_FALSE(g_lookUpsDuringWrites.empty());
  for (const std::string& found : g_lookUpsDuringWrites) EXPECT_EQ(found, schemes_ + "old.kbs");
  EXPECT_EQ(Find("C:\\new.exe"), schemes_ + "new.kbs");
  EXPECT_EQ(Find("C:\\old.exe"), "<none>");
}

// A rebuild made while a look-up in another program is reading the index: the look-up's own
// handle must not keep the new index from taking the old one's place.
std::function<void()> g_rebuildDuringRead;
using ReadFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFn g_readBeforeRebuild = nullptr;
BOOL WINAPI ReadWithARebuild(HANDLE file, LPVOID data, DWORD size, LPDWORD read,
                             LPOVERLAPPED at) {
  if (g_rebuildDuringRead) std::exchange(g_rebuildDuringRead, nullptr)();
  return g_readBeforeRebuild(file, data, size, read, at);
}

TEST_F(SchemeIndexTest, ARebuildReplacesTheIndexALookUpIsReading) {
  WriteScheme(schemes_ + "new.kbs", "C:\\new.exe");
  WriteBytes(Index(), IndexBytes({{"C:\\old.exe", schemes_ + "old.kbs"}}));
  std::string found;
  {
    ImportPatch patch(GetModuleHandleA(nullptr), "ReadFile",
                      reinterpret_cast<void*>(ReadWithARebuild));
    ASSERT_TRUE(patch.Applied());
    g_readBeforeRebuild = patch.Original<ReadFn>();
    bool rebuilt = false;
    g_rebuildDuringRead = [&] {
      RebuildSchemeIndex(folder_, reporter_);
      rebuilt = true;
    };
    found = Find("C:\\old.exe");
    g_rebuildDuringRead = nullptr;
    ASSERT_TRUE(rebuilt);
  }
  EXPECT_TRUE(reporter_.reports.empty()) << reporter_.reports.front().second;
  EXPECT_EQ(found, schemes_ + "old.kbs") << "the look-up lost the index it opened";
  EXPECT_EQ(Find("C:\\new.exe"), schemes_ + "new.kbs");
  EXPECT_EQ(Find("C:\\old.exe"), "<none>");
  EXPECT_TRUE(Leftovers(schemes_).empty()) << Leftovers(schemes_).front();
}

TEST_F(SchemeIndexTest, DamagedOrMissingIndexAnswersNotFound) {
  EXPECT_EQ(Find("a.exe"), "<none>") << "no index";
  auto bytes = IndexBytes({{"a.exe", "sa"}, {"b.exe", "sb"}});
  EXPECT_EQ((WriteBytes(Index(), bytes), Find("b.exe")), "sb");

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  auto claimsMore = bytes;
  claimsMore[0] = 3;
  auto negative = bytes;
  negative[3] = 0x80;
  const std::vector<Case> cases = {
      {"empty file", {}},
      {"count cut short", {2, 0}},
      {"count claims more records", claimsMore},
      {"negative count", negative},
      {"last record cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
  };
  for (const Case& c : cases) {
    WriteBytes(Index(), c.bytes);
    EXPECT_EQ(Find("a.exe"), "<none>") << c.what;
    EXPECT_EQ(Find("b.exe"), "<none>") << c.what;
  }
}

// The look-up as this program's code calls the system: mappings refused, reads counted, and
// reads made to fail or to come back short.
int g_mappings = 0, g_reads = 0;
enum class ReadFault { kNone, kFail, kShort, kEmpty, kSeek } g_readFault = ReadFault::kNone;
int g_faultFrom = 1;  // the first read (counted from 1) that the fault hits
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFileFn g_readFile = nullptr;
HANDLE WINAPI RefusedMapping(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR) {
  ++g_mappings;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
using SeekFn = BOOL(WINAPI*)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD);
SeekFn g_seek = nullptr;
int g_seeks = 0;
// A seek that fails (the read after it would read from wherever the pointer was).
BOOL WINAPI FailingSeek(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD method) {
  if (g_readFault == ReadFault::kSeek && ++g_seeks >= g_faultFrom) {
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE;
  }
  return g_seek(file, to, at, method);
}
BOOL WINAPI CountedRead(HANDLE file, LPVOID out, DWORD size, LPDWORD read, LPOVERLAPPED at) {
  ++g_reads;
  switch (g_reads < g_faultFrom ? ReadFault::kNone : g_readFault) {
    case ReadFault::kNone:
    case ReadFault::kSeek:
      break;
    case ReadFault::kFail:
      SetLastError(ERROR_NETNAME_DELETED);  // the share went away
      return FALSE;
    case ReadFault::kShort:
      // Succeeds with part of what was asked (a file cut short under the reader): the rest of
      // the buffer is what an earlier read left there.
      return g_readFile(file, out, size > 1 ? size / 2 : size, read, at);
    case ReadFault::kEmpty:
      if (read) *read = 0;
      return TRUE;
  }
  return g_readFile(file, out, size, read, at);
}

TEST_F(SchemeIndexTest, LookUpReadsTheRecordsItComparesWithoutAMappedView) {
  std::vector<Entry> entries;
  for (int i = 0; i < 10000; ++i) {
    char app[32], scheme[32];
    std::snprintf(app, sizeof app, i % 4 ? "c:\\apps\\%05d.exe" : "n%05d.exe", i);
    std::snprintf(scheme, sizeof scheme, "s%05d.kbs", i);
    entries.push_back({app, scheme});
  }
  entries.push_back({"*", "every.kbs"});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return CompareIndexText(a.application, b.application) < 0;
  });
  WriteBytes(Index(), IndexBytes(entries));
  HMODULE self = GetModuleHandleA(nullptr);
  ImportPatch noMapping(self, "CreateFileMappingA", reinterpret_cast<void*>(RefusedMapping));
  ImportPatch counted(self, "ReadFile", reinterpret_cast<void*>(CountedRead));
  ImportPatch seek(self, "SetFilePointerEx", reinterpret_cast<void*>(FailingSeek));
  ASSERT_TRUE(noMapping.Applied() && counted.Applied() && seek.Applied());
  g_readFile = counted.Original<ReadFileFn>();
  g_seek = seek.Original<SeekFn>();
  g_mappings = 0;
  // The count, then per binary search over 10,001 records at most 14 steps and the scheme path:
  // a hit by full path reads what one search reads, a name two searches, "*" three.
  const struct {
    const char* program;
    const char* scheme;
    int maxReads;
  } looks[] = {{"C:\\Apps\\00001.exe", "s00001.kbs", 16},
               {"c:\\apps\\04567.EXE", "s04567.kbs", 16},
               {"c:\\apps\\09999.exe", "s09999.kbs", 16},
               {"D:\\Elsewhere\\N04568.exe", "s04568.kbs", 31},
               {"c:\\apps\\x.exe", "every.kbs", 46}};
  for (const auto& look : looks) {
    g_reads = 0;
    EXPECT_EQ(Find(look.program), look.scheme);
    EXPECT_LE(g_reads, look.maxReads) << look.program;
    EXPECT_GT(g_reads, 1) << look.program << ": the patched reads were not the look-up's";
  }
  EXPECT_EQ(g_mappings, 0);

  // Each right after a successful look-up of the same program, so that any answer taken from a
  // buffer that the failed or short read did not fill would be the right one and show.
  const struct {
    ReadFault fault;
    const char* what;
  } faults[] = {{ReadFault::kFail, "a failed read"},
                {ReadFault::kShort, "a short read"},
                {ReadFault::kEmpty, "a read of nothing"},
                {ReadFault::kSeek, "a failed seek"}};
  // The fault hits the count, a step of the search, or the last read alone (the one that holds
  // the answer).
  for (const auto& look : looks) {
    g_readFault = ReadFault::kNone;
    g_reads = 0;
    ASSERT_EQ(Find(look.program), look.scheme);
    const int reads = g_reads;
    for (const auto& f : faults) {
      for (int from : {1, 2, reads}) {
        g_readFault = ReadFault::kNone;
        ASSERT_EQ(Find(look.program), look.scheme);
        g_readFault = f.fault;
        g_faultFrom = from;
        g_reads = 0;
        g_seeks = 0;
        EXPECT_EQ(Find(look.program), "<none>")
            << f.what << " from read " << from << " of " << reads << ": " << look.program;
        g_faultFrom = 1;
      }
    }
  }
  g_readFault = ReadFault::kNone;
}

// Failures planted in this program's own calls of the system.
UINT WINAPI NoTempName(LPCSTR, LPCSTR, UINT, LPSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}
BOOL WINAPI DiskFull(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

TEST_F(SchemeIndexTest, LibraryCopyReportsEachFailedStepAndKeepsTheOldIndex) {
  WriteScheme(schemes_ + "a.kbs", "C:\\a.exe");
  const auto old = IndexBytes({{"C:\\old.exe", schemes_ + "old.kbs"}});
  HMODULE self = GetModuleHandleA(nullptr);
  using Reports = std::vector<std::pair<IndexFailure, std::string>>;
  struct Case {
    const char* what;
    std::function<std::function<void()>()> plant;  // returns what ends the failure
    Reports expected;
  };
  const Case cases[] = {
      {"no temporary file can be made (a folder without write access)",
       [&]() -> std::function<void()> {
         auto patch = std::make_shared<ImportPatch>(self, "GetTempFileNameA",
                                                    reinterpret_cast<void*>(NoTempName));
         EXPECT_TRUE(patch->Applied());
         return [patch]() mutable { patch.reset(); };
       },
       {{IndexFailure::Create, Index()},
        {IndexFailure::WriteCount, Index()},
        {IndexFailure::WriteRecords, Index()}}},
      {"the disk is full",
       [&]() -> std::function<void()> {
         auto patch = std::make_shared<ImportPatch>(self, "WriteFile",
                                                    reinterpret_cast<void*>(DiskFull));
         EXPECT_TRUE(patch->Applied());
         return [patch]() mutable { patch.reset(); };
       },
       {{IndexFailure::WriteCount, Index()}, {IndexFailure::WriteRecords, Index()}}},
      {"the old index is held by a reader without delete sharing",
       [&]() -> std::function<void()> {
         auto lock = std::make_shared<FileLock>(Index());
         EXPECT_TRUE(lock->Held());
         return [lock] { lock->Release(); };
       },
       {{IndexFailure::Replace, Index()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Index(), old);
    RecordingReporter reporter;
    std::function<void()> end = c.plant();
    RebuildSchemeIndex(folder_, reporter);
    end();
    EXPECT_EQ(reporter.reports, c.expected);
    EXPECT_EQ(ReadBytes(Index()), old) << "the old index is kept";
    EXPECT_TRUE(Leftovers(schemes_).empty()) << Leftovers(schemes_).front();
  }
}

// The editor's copy raises the file error, and the rebuild ends there.
TEST_F(SchemeIndexTest, EditorCopyRaisesAFileErrorAndStops) {
  WriteScheme(schemes_ + "a.kbs", "C:\\a.exe");
  const auto old = IndexBytes({{"%WINDIR%\\old.exe", schemes_ + "old.kbs"}});
  WriteBytes(Index(), old);
  {
    FileLock holder(Index());
    ASSERT_TRUE(holder.Held());
    FileErrorReporter reporter;
    try {
      RebuildSchemeIndex(folder_, reporter);
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Operation(), "replace");
      EXPECT_EQ(e.Path(), Index());
      EXPECT_NE(e.SystemError(), 0u);
    }
  }
  EXPECT_EQ(ReadBytes(Index()), old) << "the old index is kept";
  EXPECT_TRUE(Leftovers(schemes_).empty());

  {
    // As the block above, now with no temporary name: each failure is a step of its own.
    ImportPatch noTemp(GetModuleHandleA(nullptr), "GetTempFileNameA",
                       reinterpret_cast<void*>(NoTempName));
    ASSERT_TRUE(noTemp.Applied());
    FileErrorReporter reporter;
    try {
      RebuildSchemeIndex(folder_, reporter);
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Operation(), "create");
      EXPECT_EQ(e.SystemError(), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    }
  }
  EXPECT_EQ(ReadBytes(Index()), old);

  // Without the failures the same rebuild succeeds.
  FileErrorReporter plain;
  RebuildSchemeIndex(folder_, plain);
  EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"C:\\a.exe", schemes_ + "a.kbs"}}));
}

}  // namespace
}  // namespace tracking
