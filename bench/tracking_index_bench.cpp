// The index look-up's own work, natively, on an image of 10,000 records: answered by full path,
// by program name and by "*", each beside the one by full path in the same run. The counter
// "reads" is the number of positioned reads per look-up, which is what a look-up costs in a host
// beyond opening the file (each is a system call there).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "SchemeIndexFormat.h"

namespace {

struct Index {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> queries[3];  // by full path, by name, for every other program
};

// Full paths on two drives, file names alone (a third), one "*"; the queries' programs lie in
// other folders and start with any letter, as real programs would.
const Index& TheIndex() {
  static const Index index = [] {
    Index x;
    std::vector<IndexRecord> records(10000);
    std::vector<std::string> paths, names;
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i * 7919 % 100003);
      std::string app;
      // The mix of names and full paths of tracking_find_bench.cpp, with "*" first: each bench
      // keeps its population beside its loop, so that a change to one moves no other figure.
      if (i == 0) {
        app = "*";
      } else if (i % 3 == 0) {
        names.push_back(std::string(1, static_cast<char>('a' + i * 7 % 26)) + "tool" + n + ".exe");
        app = names.back();
      } else {
        paths.push_back(std::string(i % 3 == 1 ? "C:" : "D:") + "\\Program Files\\Vendor " + n +
                        "\\app" + n + ".exe");
        app = paths.back();
      }
      SetField(records[i].applicationPath, app);
      SetField(records[i].schemePath, "C:\\Tavrel\\Schemes\\scheme" + std::to_string(i) + ".kbs");
    }
    SortIndexRecords(records);
    x.bytes = EncodeIndex(records);
    for (int i = 0; i < 1024; ++i) {
      const std::string folder = "C:\\Program Files\\Other " + std::to_string(i * 13 % 9973) + "\\";
      x.queries[0].push_back(paths[(i * 31) % paths.size()]);
      x.queries[1].push_back(folder + names[(i * 17) % names.size()]);
      x.queries[2].push_back(folder + std::string(1, static_cast<char>('a' + i % 26)) + "missing" +
                             std::to_string(i) + ".exe");
    }
    return x;
  }();
  return index;
}

struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t reads = 0;
};

bool ReadAt(void* context, std::uint64_t offset, void* out, std::size_t n) {
  auto& r = *static_cast<Reader*>(context);
  ++r.reads;
  if (offset > r.bytes->size() || n > r.bytes->size() - offset) return false;
  std::memcpy(out, r.bytes->data() + offset, n);
  return true;
}

void BM_IndexLookUp(benchmark::State& state) {
  const Index& index = TheIndex();
  const auto& queries = index.queries[state.range(0)];
  const IndexMatch want[] = {IndexMatch::kFullPath, IndexMatch::kProgramName,
                             IndexMatch::kEveryProgram};
  Reader reader{&index.bytes};
  std::size_t i = 0, lookUps = 0;
  for (auto _ : state) {
    char out[kIndexFieldSize];
    IndexMatch match = IndexMatch::kNone;
    const bool found = FindInIndex(index.bytes.size(), ReadAt, &reader, queries[i], out, &match);
    if (!found || match != want[state.range(0)]) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(out);
    i = (i + 1) % queries.size();
    ++lookUps;
  }
  state.counters["reads"] = static_cast<double>(reader.reads) / static_cast<double>(lookUps);
  state.SetLabel(IndexMatchText(want[state.range(0)]));
}
BENCHMARK(BM_IndexLookUp)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
