// FindSchemeForApplication on an index of 10,000 records: look-ups answered by full path, by
// program name and by "*", in turns in the same run, against the floor of only opening and
// mapping that file (what every look-up must pay before it can search). The index holds full
// paths on two drives, file names alone (a third of the records) and one "*".
#include <cstdio>
#include <cstring>

#include "FolderPath.h"
#include "SchemeIndex.h"
#include "SchemeIndexFormat.h"
#include "tracking_bench.h"

int main() {
  constexpr int kRecords = 10000;
  constexpr int kLookups = 2000;
  constexpr int kRounds = 9;
  const std::string folderPath = bench::MakeTempFolder("tavrel-find-bench");
  FolderPath folder;
  folder.SetPath(folderPath);

  std::vector<IndexRecord> records(kRecords);
  std::vector<std::string> paths, names;
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i * 7919 % 100003);
    std::string app;
    if (i % 3 == 0) {
      names.push_back(std::string(1, static_cast<char>('a' + i * 7 % 26)) + "tool" + n + ".exe");
      app = names.back();
    } else {
      paths.push_back(std::string(i % 3 == 1 ? "C:" : "D:") + "\\Program Files\\Vendor " + n +
                      "\\app" + n + ".exe");
      app = paths.back();
    }
    if (i == 0) app = "*";
    SetField(records[i].applicationPath, app);
    SetField(records[i].schemePath, folderPath + "scheme" + std::to_string(i) + ".kbs");
  }
  SortIndexRecords(records);
  const auto bytes = EncodeIndex(records);
  const std::string indexPath = folder.Join(kSchemeIndexName);
  HANDLE f = CreateFileA(indexPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);

  // The same number of look-ups of each form. Their programs lie in folders like the indexed
  // ones and their names start with any letter, so that each search of a look-up lands
  // somewhere else in the index than the one before it, as for real programs.
  std::vector<std::string> byPath, byName, byEvery;
  for (int i = 0; i < kLookups; ++i) {
    const std::string folderOf = "C:\\Program Files\\Other " + std::to_string(i * 13 % 9973) + "\\";
    byPath.push_back(paths[(i * 31) % paths.size()]);
    byName.push_back(folderOf + names[1 + (i * 17) % (names.size() - 1)]);
    byEvery.push_back(folderOf + std::string(1, static_cast<char>('a' + i % 26)) + "missing" +
                      std::to_string(i) + ".exe");
  }

  IndexMatch expected[] = {IndexMatch::kFullPath, IndexMatch::kProgramName,
                           IndexMatch::kEveryProgram};
  const std::vector<std::string>* queries[] = {&byPath, &byName, &byEvery};
  int wrong = 0;
  double best[4] = {1e30, 1e30, 1e30, 1e30};
  volatile unsigned sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int form = 0; form < 3; ++form) {
      const double t0 = bench::Now();
      char out[kIndexFieldSize];
      IndexMatch match;
      for (const std::string& q : *queries[form]) {
        if (!FindSchemeForApplication(folder, q.c_str(), out, &match) || match != expected[form])
          ++wrong;
      }
      best[form] = std::min(best[form], bench::Now() - t0);
    }
    const double t0 = bench::Now();
    for (int i = 0; i < kLookups; ++i) {
      HANDLE file = CreateFileA(indexPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
      CloseHandle(file);
      const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);
      sink = sink + *static_cast<const unsigned char*>(view);
      UnmapViewOfFile(view);
    }
    best[3] = std::min(best[3], bench::Now() - t0);
  }
  std::printf("FindSchemeForApplication, %d records, %d look-ups of each form, best of %d rounds\n",
              kRecords, kLookups, kRounds);
  if (wrong) std::printf("  WRONG ANSWERS: %d\n", wrong);
  std::printf("  floor (open + map + unmap): %.2f us per look-up\n", best[3] / kLookups * 1e6);
  std::printf("  by full path:               %.2f us per look-up\n", best[0] / kLookups * 1e6);
  std::printf("  by program name:            %.2f us per look-up\n", best[1] / kLookups * 1e6);
  std::printf("  for every other program:    %.2f us per look-up\n", best[2] / kLookups * 1e6);
  std::printf("  ratio full path / floor:    %.2f\n", best[0] / best[3]);
  std::printf("  ratio name / full path:     %.2f\n", best[1] / best[0]);
  std::printf("  ratio * / full path:        %.2f\n", best[2] / best[0]);

  DeleteFileA(indexPath.c_str());
  bench::RemoveFolder(folderPath);
  return wrong ? 1 : 0;
}
