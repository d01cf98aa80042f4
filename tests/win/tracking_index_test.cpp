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

  const auto entries = ReadIndex(Index());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (Entry{"", schemes_ + "c.kbs"})) << "unreadable: empty path, sorted first";
  const std::vector<Entry> edits(entries.begin() + 1, entries.begin() + 3);
  EXPECT_NE(std::find(edits.begin(), edits.end(), Entry{"C:\\Tools\\Edit.exe", schemes_ + "a.kbs"}),
            edits.end());
  EXPECT_NE(std::find(edits.begin(), edits.end(), Entry{"c:\\tools\\edit.exe", schemes_ + "d.kbs"}),
            edits.end());
  EXPECT_EQ(entries[3], (Entry{"C:\\Tools\\Zed.exe", schemes_ + "b.kbs"}));

  const std::string found = Find("c:\\tools\\EDIT.EXE");
  EXPECT_TRUE(found == schemes_ + "a.kbs" || found == schemes_ + "d.kbs") << found;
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

// The look-up as this program's code calls the system: mappings refused, reads counted.
int g_mappings = 0, g_reads = 0;
bool g_failReads = false;
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFileFn g_readFile = nullptr;
HANDLE WINAPI RefusedMapping(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR) {
  ++g_mappings;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
BOOL WINAPI CountedRead(HANDLE file, LPVOID out, DWORD size, LPDWORD read, LPOVERLAPPED at) {
  ++g_reads;
  if (g_failReads) {
    SetLastError(ERROR_NETNAME_DELETED);  // the share went away
    return FALSE;
  }
  return g_readFile(file, out, size, read, at);
}

TEST_F(SchemeIndexTest, LookUpReadsTheRecordsItComparesWithoutAMappedView) {
  std::vector<Entry> entries;
  for (int i = 0; i < 10000; ++i) {
    char app[32], scheme[32];
    std::snprintf(app, sizeof app, "c:\\apps\\%05d.exe", i);
    std::snprintf(scheme, sizeof scheme, "s%05d.kbs", i);
    entries.push_back({app, scheme});
  }
  WriteBytes(Index(), IndexBytes(entries));
  HMODULE self = GetModuleHandleA(nullptr);
  ImportPatch noMapping(self, "CreateFileMappingA", reinterpret_cast<void*>(RefusedMapping));
  ImportPatch counted(self, "ReadFile", reinterpret_cast<void*>(CountedRead));
  ASSERT_TRUE(noMapping.Applied() && counted.Applied());
  g_readFile = counted.Original<ReadFileFn>();
  g_mappings = 0;
  const std::pair<const char*, const char*> looks[] = {{"C:\\Apps\\00000.exe", "s00000.kbs"},
                                                       {"c:\\apps\\04567.EXE", "s04567.kbs"},
                                                       {"c:\\apps\\09999.exe", "s09999.kbs"}};
  for (const auto& [app, expected] : looks) {
    g_reads = 0;
    EXPECT_EQ(Find(app), expected);
    // The count, one field per step of the binary search over 10,000 records, the scheme path.
    EXPECT_LE(g_reads, 16) << app;
  }
  EXPECT_EQ(Find("c:\\apps\\x.exe"), "<none>");
  EXPECT_EQ(g_mappings, 0);
  g_failReads = true;
  EXPECT_EQ(Find("c:\\apps\\04567.exe"), "<none>") << "a failed read is not found";
  g_failReads = false;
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
