// The scheme index over real folders and files: rebuild, failures, expansion and look-up.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FileError.h"
#include "SchemeFileView.h"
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

TEST_F(SchemeIndexTest, AnIndexWithoutPercentPathsIsNotRewrittenByTheExpansion) {
  // Deliberately out of order: a re-sort would show.
  const auto unsorted = IndexBytes({{"z.exe", "sz"}, {"a.exe", "sa"}, {"m%X%.exe", "sm"}});
  WriteBytes(Index(), unsorted);
  // A last-write time long past: any rewrite, even of the same bytes, changes it.
  FILETIME before{0x256D4000u, 0x01BF53EBu}, after{};  // 2000-01-01
  {
    HANDLE h = CreateFileA(Index().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &before));
    CloseHandle(h);
  }
  ExpandSchemeIndex(folder_);
  EXPECT_EQ(ReadBytes(Index()), unsorted);
  HANDLE h = CreateFileA(Index().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  GetFileTime(h, nullptr, nullptr, &after);
  CloseHandle(h);
  EXPECT_EQ(CompareFileTime(&before, &after), 0);

  // The same index with one percent path is expanded and sorted.
  SetEnvironmentVariableA("TAVREL_TRACKING_DIR", "b");
  WriteBytes(Index(),
             IndexBytes({{"z.exe", "sz"}, {"%TAVREL_TRACKING_DIR%.exe", "sb"}, {"a.exe", "sa"}}));
  ExpandSchemeIndex(folder_);
  EXPECT_EQ(ReadIndex(Index()),
            (std::vector<Entry>{{"a.exe", "sa"}, {"b.exe", "sb"}, {"z.exe", "sz"}}));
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

TEST_F(SchemeIndexTest, LibraryCopyReportsEachFailedStepAndGoesOnToTheExpansion) {
  WriteScheme(schemes_ + "a.kbs", "C:\\a.exe");
  // The old index, kept open by someone else: it cannot be replaced.
  WriteBytes(Index(), IndexBytes({{"%WINDIR%\\old.exe", schemes_ + "old.kbs"}}));
  FileLock holder(Index());
  ASSERT_TRUE(holder.Held());
  // Let go of it at the first report, so that the expansion after the failed writes finds it.
  reporter_.onReport = [&] { holder.Release(); };
  RebuildSchemeIndex(folder_, reporter_);

  ASSERT_EQ(reporter_.reports.size(), 3u);
  EXPECT_EQ(reporter_.reports[0], std::make_pair(IndexFailure::Create, Index()));
  EXPECT_EQ(reporter_.reports[1], std::make_pair(IndexFailure::WriteCount, Index()));
  EXPECT_EQ(reporter_.reports[2], std::make_pair(IndexFailure::WriteRecords, Index()));
  EXPECT_EQ(ReadIndex(Index()),
            (std::vector<Entry>{{Environment("WINDIR") + "\\old.exe", schemes_ + "old.kbs"}}))
      << "the old index is kept, and expanded";
}

// The editor's copy raises the file error, and the rebuild ends there.
class ReleasingFileErrorReporter : public FileErrorReporter {
 public:
  explicit ReleasingFileErrorReporter(FileLock& lock) : lock_(lock) {}
  void Report(IndexFailure failure, const std::string& path, unsigned long error) override {
    lock_.Release();
    FileErrorReporter::Report(failure, path, error);
  }

 private:
  FileLock& lock_;
};

TEST_F(SchemeIndexTest, EditorCopyRaisesAFileErrorAndStops) {
  WriteScheme(schemes_ + "a.kbs", "C:\\a.exe");
  const auto old = IndexBytes({{"%WINDIR%\\old.exe", schemes_ + "old.kbs"}});
  WriteBytes(Index(), old);
  FileLock holder(Index());
  ASSERT_TRUE(holder.Held());
  ReleasingFileErrorReporter reporter(holder);
  try {
    RebuildSchemeIndex(folder_, reporter);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Operation(), "create");
    EXPECT_EQ(e.Path(), Index());
    EXPECT_NE(e.SystemError(), 0u);
  }
  EXPECT_EQ(ReadBytes(Index()), old) << "no expansion after the error";

  // Without the holder the same rebuild succeeds.
  FileErrorReporter plain;
  RebuildSchemeIndex(folder_, plain);
  EXPECT_EQ(ReadIndex(Index()), (std::vector<Entry>{{"C:\\a.exe", schemes_ + "a.kbs"}}));
}

}  // namespace
}  // namespace tracking
