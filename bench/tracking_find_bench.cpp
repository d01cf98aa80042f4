// FindSchemeForApplication on an index of 10,000 records, against the floor of only opening and
// mapping that file (what every look-up must pay before it can search).
#include <cstdio>
#include <cstring>

#include "FolderPath.h"
#include "SchemeIndex.h"
#include "SchemeIndexFormat.h"
#include "tracking_bench.h"

int main() {
  constexpr int kRecords = 10000;
  constexpr int kLookups = 2000;
  const std::string folderPath = bench::MakeTempFolder("tavrel-find-bench");
  FolderPath folder;
  folder.SetPath(folderPath);

  std::vector<IndexRecord> records(kRecords);
  std::vector<std::string> apps;
  for (int i = 0; i < kRecords; ++i) {
    apps.push_back("C:\\Program Files\\Vendor " + std::to_string(i * 7919 % 100003) + "\\app.exe");
    SetField(records[i].applicationPath, apps.back());
    SetField(records[i].schemePath, folderPath + "scheme" + std::to_string(i) + ".kbs");
  }
  SortIndexRecords(records);
  const auto bytes = EncodeIndex(records);
  const std::string indexPath = folder.Join(kSchemeIndexName);
  HANDLE f = CreateFileA(indexPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);

  // Half the look-ups hit, half miss.
  std::vector<std::string> queries;
  for (int i = 0; i < kLookups; ++i) {
    queries.push_back(i % 2 ? apps[(i * 31) % kRecords]
                            : "C:\\Missing\\" + std::to_string(i) + ".exe");
  }

  int found = 0;
  volatile unsigned sink = 0;
  const auto [search, floor] = bench::BestInTurns(
      7,
      [&] {
        char out[kIndexFieldSize];
        for (const std::string& q : queries)
          found += FindSchemeForApplication(folder, q.c_str(), out);
      },
      [&] {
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
      });
  std::printf("FindSchemeForApplication, %d records, %d look-ups (%d found)\n", kRecords, kLookups,
              found / 7);
  std::printf("  floor (open + map + unmap): %.2f us per look-up\n", floor / kLookups * 1e6);
  std::printf("  look-up:                    %.2f us per look-up\n", search / kLookups * 1e6);
  std::printf("  ratio look-up / floor:      %.2f\n", search / floor);

  DeleteFileA(indexPath.c_str());
  bench::RemoveFolder(folderPath);
  return 0;
}
