// FindChord on a scheme image against the floor of a plain binary search over an array of
// packed chords (what the search costs without bounds checks and little-endian reads), and the
// encoder against copying the same number of bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "SchemeFormat.h"

namespace {

std::vector<KeyMapping> MakeMappings(int n) {
  std::vector<KeyMapping> mappings;
  for (int i = 0; i < n; ++i) {
    const auto vk = static_cast<std::uint16_t>(1 + (i * 7919) % 60000);
    mappings.push_back({PackChord({vk, static_cast<std::uint16_t>(i % 8)}),
                        {PackChord({'A', 2}), PackChord({'B', 0}), PackChord({'C', 1})},
                        "description"});
  }
  return mappings;
}

// Queries: every other one a stored chord, the rest misses.
std::vector<KeyChord> MakeQueries(const std::vector<KeyMapping>& mappings) {
  std::vector<KeyChord> queries;
  for (std::size_t i = 0; i < 1024; ++i) {
    const KeyChord hit = UnpackChord(mappings[(i * 31) % mappings.size()].source);
    queries.push_back(i % 2 ? hit : KeyChord{hit.vk, 0x40});
  }
  return queries;
}

void BM_FindChord(benchmark::State& state) {
  const auto mappings = MakeMappings(static_cast<int>(state.range(0)));
  const auto bytes = EncodeSchemeBytes("C:\\app.exe", mappings);
  const SchemeImage image(bytes.data(), bytes.size());
  const auto queries = MakeQueries(mappings);
  std::size_t i = 0;
  for (auto _ : state) {
    KeyChord source;
    ChordTargets targets;
    benchmark::DoNotOptimize(image.FindChord(queries[i++ & 1023], source, targets));
    benchmark::DoNotOptimize(targets);
  }
}

void BM_FindChordFloor(benchmark::State& state) {
  const auto mappings = MakeMappings(static_cast<int>(state.range(0)));
  std::vector<std::uint32_t> sorted;
  for (const KeyMapping& m : mappings)
    sorted.push_back(UnpackChord(m.source).vk << 16 | UnpackChord(m.source).modifiers);
  std::sort(sorted.begin(), sorted.end());
  const auto queries = MakeQueries(mappings);
  std::size_t i = 0;
  for (auto _ : state) {
    const KeyChord q = queries[i++ & 1023];
    const std::uint32_t key = static_cast<std::uint32_t>(q.vk) << 16 | q.modifiers;
    benchmark::DoNotOptimize(std::binary_search(sorted.begin(), sorted.end(), key));
  }
}

void BM_Encode(benchmark::State& state) {
  const auto mappings = MakeMappings(static_cast<int>(state.range(0)));
  struct NullSink final : ByteSink {
    std::uint8_t last = 0;
    void Write(const std::uint8_t* d, std::size_t n) override { last ^= d[n - 1]; }
  } sink;
  std::size_t size = EncodeSchemeBytes("C:\\app.exe", mappings).size();
  for (auto _ : state) {
    EncodeScheme("C:\\app.exe", mappings, sink);
    benchmark::DoNotOptimize(sink.last);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_EncodeFloor(benchmark::State& state) {
  const auto bytes =
      EncodeSchemeBytes("C:\\app.exe", MakeMappings(static_cast<int>(state.range(0))));
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_FindChord)->Arg(16)->Arg(1000)->Arg(50000);
BENCHMARK(BM_FindChordFloor)->Arg(16)->Arg(1000)->Arg(50000);
BENCHMARK(BM_Encode)->Arg(1000);
BENCHMARK(BM_EncodeFloor)->Arg(1000);
BENCHMARK_MAIN();
