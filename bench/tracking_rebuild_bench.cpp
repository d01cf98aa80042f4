// RebuildSchemeIndex of 10,000 scheme files, against the floor of listing the folder and
// reading each file's first 259 bytes (what any build must do to learn the application paths).
#include <cstdio>

#include "FolderPath.h"
#include "SchemeFormat.h"
#include "SchemeIndex.h"
#include "tracking_bench.h"

namespace {

class CountingReporter : public IndexFailureReporter {
 public:
  int failures = 0;
  void Report(IndexFailure, const std::string&, unsigned long) override { ++failures; }
};

}  // namespace

int main() {
  constexpr int kFiles = 10000;
  const std::string folderPath = bench::MakeTempFolder("tavrel-rebuild-bench");
  FolderPath folder;
  folder.SetPath(folderPath);
  for (int i = 0; i < kFiles; ++i) {
    const auto bytes = EncodeSchemeBytes(
        "C:\\Program Files\\Vendor " + std::to_string(i * 7919 % 100003) + "\\app.exe", {});
    HANDLE f = CreateFileA(folder.Join("scheme" + std::to_string(i) + ".kbs").c_str(),
                           GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
  }

  CountingReporter reporter;
  volatile unsigned sink = 0;
  const auto [rebuild, floor] = bench::BestInTurns(
      3, [&] { RebuildSchemeIndex(folder, reporter); },
      [&] {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(folder.Join("*.kbs").c_str(), &entry);
        do {
          HANDLE f =
              CreateFileA(folder.Join(entry.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          char head[259];
          DWORD read = 0;
          ReadFile(f, head, sizeof head, &read, nullptr);
          CloseHandle(f);
          sink = sink + read;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
      });
  std::printf("RebuildSchemeIndex, %d scheme files (%d failures)\n", kFiles, reporter.failures);
  std::printf("  floor (list + read 259 bytes each): %.1f ms\n", floor * 1e3);
  std::printf("  rebuild:                            %.1f ms\n", rebuild * 1e3);
  std::printf("  ratio rebuild / floor:              %.2f\n", rebuild / floor);

  bench::RemoveFolder(folderPath);
  return 0;
}
