// The translator's cost per key event with a 10,000-mapping scheme, beside a pass-through that
// only reads the generation through the same port. Heap allocations are counted per event. A
// first step of two is set against an unmapped key in one run, as a ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "KeyTranslator.h"
#include "SchemeFormat.h"
#include "SchemeLoader.h"
#include "SharedState.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions. Every form is replaced, so that each
// block goes back through the family it came from: the library's own nothrow or array form
// left in place would meet a block of this malloc (std::stable_sort's temporary buffer is taken
// with the nothrow new), which AddressSanitizer rightly reports. GCC sees the replaced new and
// delete together and takes free() of a new'd pointer for a mismatch; here it is the pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
void* CountedAllocation(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* CountedAlignedAllocation(std::size_t size, std::align_val_t alignment) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}
void* OrThrow(void* p) {
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace
void* operator new(std::size_t size) { return OrThrow(CountedAllocation(size)); }
void* operator new[](std::size_t size) { return OrThrow(CountedAllocation(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(CountedAlignedAllocation(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(CountedAlignedAllocation(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kMappings = 10000;

// Sources: every vk from 0x01 to 0xFE with modifier words 1 to 7 and 8 to 47 (bits the hook
// never builds fill the table without being reachable), so that the plain keys stay unmapped.
std::vector<std::uint8_t> BigScheme() {
  std::vector<KeyMapping> mappings;
  for (std::uint16_t mods = 1; mappings.size() < kMappings; ++mods) {
    for (std::uint16_t vk = 1; vk < 0xFF && mappings.size() < kMappings; ++vk) {
      mappings.push_back({PackChord({vk, mods}),
                          {PackChord({0x24, 0}), PackChord({0x23, kModShift})},
                          "description"});
    }
  }
  return EncodeSchemeBytes("C:\\app.exe", mappings);
}

// The port's calls stay real calls in the floors below too, as they are from the translator's
// own file: the compiler would otherwise fold them into the loop.
#define NOINLINE __attribute__((noinline))

// The loader answers at once, on the same thread: in BM_FollowNewGeneration its work (the copy
// and the chord table) is in the figure, although the library does it on the loader thread.
class BenchPort final : public KeyPort, public LoaderPort {
 public:
  explicit BenchPort(const std::vector<std::uint8_t>& image) : image_(image) {}
  NOINLINE bool IsKeyDown(std::uint16_t vk) override { return down[vk & 0xFF]; }
  NOINLINE bool IsKeyToggled(std::uint16_t) override { return false; }
  NOINLINE bool CannotHear(std::uintptr_t) override { return false; }
  NOINLINE std::size_t SendKeys(const KeyEvent*, std::size_t count) override {
    sent += count;
    return count;
  }
  NOINLINE void Notify(std::uint32_t) override {}
  NOINLINE void ReportReplayCut(std::size_t, std::size_t) override {}
  NOINLINE void HandOverLaunch(const ChordTargets&) override {}
  NOINLINE std::int32_t SchemeGeneration() override { return generation; }
  NOINLINE std::uintptr_t ForegroundWindow() override { return 0x1234; }
  NOINLINE std::uint32_t Request(const LoadRequest& request) override {
    if (auto made = loader_.Run(request)) ready_ = std::move(made);
    answered_ = ++numbers_;
    return numbers_;
  }
  NOINLINE bool AwaitAnswer(std::uint32_t number, std::uint32_t) override {
    return answered_ >= number;
  }
  NOINLINE std::unique_ptr<SchemeSnapshot> TakeSnapshot() override { return std::move(ready_); }
  bool RunActivationStep(std::uintptr_t, bool) override { return true; }
  std::uint64_t IndexStamp() override { return 0; }
  bool ReadActiveScheme(std::vector<std::uint8_t>& bytes) override {
    bytes = image_;
    return true;
  }

  bool down[256] = {};
  std::int32_t generation = 1;
  std::uint64_t sent = 0;

 private:
  const std::vector<std::uint8_t>& image_;
  SchemeLoader loader_{*this};
  std::unique_ptr<SchemeSnapshot> ready_;
  std::uint32_t numbers_ = 0, answered_ = 0;
};

const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = BigScheme();
  return image;
}

// The floor: what any hook must do per event, one read of the generation through the port.
void BM_PassThroughReadsGeneration(benchmark::State& state) {
  BenchPort port(Image());
  KeyPort* p = &port;
  benchmark::DoNotOptimize(p);  // a real virtual call, as the translator makes
  std::int32_t seen = 1;
  for (auto _ : state) {
    const std::int32_t g = p->SchemeGeneration();
    benchmark::DoNotOptimize(g != seen);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PassThroughReadsGeneration);

// The port calls an unmapped event cannot avoid: the window in front, the generation and, on a
// press, the three modifier states. The translator's own work is what it adds to this.
void BM_PortCallsOnly(benchmark::State& state) {
  BenchPort port(Image());
  KeyPort* p = &port;
  benchmark::DoNotOptimize(p);
  bool press = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->ForegroundWindow());
    benchmark::DoNotOptimize(p->SchemeGeneration());
    if (press) {
      benchmark::DoNotOptimize(p->IsKeyDown(kVkMenu));
      benchmark::DoNotOptimize(p->IsKeyDown(kVkControl));
      benchmark::DoNotOptimize(p->IsKeyDown(kVkShift));
    }
    press = !press;
  }
}
BENCHMARK(BM_PortCallsOnly);

constexpr KeyChord kPauseChord{0x13, kModCtrl | kModAlt};

// An unmapped key: foreground check, generation, three key states, one table read. The pause
// chord is set, as in the service.
void BM_UnmappedKey(benchmark::State& state) {
  BenchPort port(Image());
  KeyTranslator translator(port);
  translator.SetPauseChord(kPauseChord);
  translator.HandleEvent('K', 0);  // opens the scheme and notes the window once
  const std::uint64_t before = g_allocations.load();
  std::uint32_t flags = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(translator.HandleEvent('K', flags));
    flags ^= kKeyEventReleased;
  }
  state.counters["allocs/event"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnmappedKey);

// Any key while paused: it passes at the pause check.
void BM_KeyWhilePaused(benchmark::State& state) {
  BenchPort port(Image());
  KeyTranslator translator(port);
  translator.SetPauseChord(kPauseChord);
  translator.SetPaused(true);
  std::uint32_t flags = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(translator.HandleEvent('K', flags));
    flags ^= kKeyEventReleased;
  }
}
BENCHMARK(BM_KeyWhilePaused);

// The pause chord (Ctrl+Alt held, Pause as the hook sees it), pressed and let go: each press
// pauses or resumes, with the key-state asks, the service's word and a resume's re-read of the
// six modifier keys.
void BM_PauseChord(benchmark::State& state) {
  BenchPort port(Image());
  port.down[kVkControl] = port.down[kVkLControl] = port.down[kVkMenu] = port.down[kVkLMenu] = true;
  KeyTranslator translator(port);
  translator.SetPauseChord(kPauseChord);
  std::uint32_t flags = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(translator.HandleEvent(0x03, flags));
    flags ^= kKeyEventReleased;
  }
}
BENCHMARK(BM_PauseChord);

// A mapped press (Ctrl held, two targets) without the platform calls: the look-up and the
// decision of the ten events the replay sends.
void BM_MappedPress(benchmark::State& state) {
  BenchPort port(Image());
  port.down[kVkControl] = port.down[kVkLControl] = true;
  KeyTranslator translator(port);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(translator.HandleEvent('B', 0));
  state.counters["allocs/event"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["sent/event"] =
      benchmark::Counter(static_cast<double>(port.sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MappedPress);

// The look-up alone, for a mapped chord.
void BM_FindChordMapped(benchmark::State& state) {
  const SchemeImage image(Image().data(), Image().size());
  KeyChord source;
  ChordTargets targets;
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.FindChord({'B', kModCtrl}, source, targets));
  }
}
BENCHMARK(BM_FindChordMapped);

// Two steps: Ctrl+K, then any of 26 letters and 10 digits under any of the 8 modifier words
// (288 mappings), and nothing else.
const std::vector<std::uint8_t>& StepsImage() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<KeyMapping> mappings;
    for (ModifierFlags mods = 0; mods <= 7; ++mods) {
      for (std::uint16_t vk : {std::uint16_t{'0'}, std::uint16_t{'A'}}) {
        for (std::uint16_t k = vk; k < vk + (vk == '0' ? 10 : 26); ++k) {
          mappings.push_back(TwoStepMapping({{'K', kModCtrl}, {k, mods}},
                                            {PackChord({0x24, 0}), PackChord({0x23, kModShift})},
                                            "description"));
        }
      }
    }
    return EncodeSchemeBytes("C:\\app.exe", mappings);
  }();
  return image;
}

// The press of a first step (swallowed, the timer set) against the press of a key that no
// mapping starts with, in turns of 64 within each iteration, Ctrl held for both. Each turn drops
// the wait again (ReleaseAllHeld); a turn of that alone is taken off both. ratio: the first
// step's time over the unmapped key's.
void BM_FirstStepAgainstUnmappedKey(benchmark::State& state) {
  BenchPort port(StepsImage());
  port.down[kVkControl] = port.down[kVkLControl] = true;
  KeyTranslator translator(port);
  translator.HandleEvent('Q', 0);  // opens the scheme and notes the window once
  using Clock = std::chrono::steady_clock;
  Clock::duration first{}, unmapped{}, reset{};
  constexpr int kTurn = 64;
  const auto turn = [&](std::uint16_t vk, Clock::duration& total) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kTurn; ++i) {
      if (vk != 0) benchmark::DoNotOptimize(translator.HandleEvent(vk, 0));
      translator.ReleaseAllHeld();
    }
    total += Clock::now() - start;
  };
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    turn('K', first);
    turn('Q', unmapped);
    turn(0, reset);
  }
  const double events = static_cast<double>(state.iterations()) * kTurn;
  const auto ns = [&](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d - reset).count() / events;
  };
  state.counters["firstStep_ns"] = ns(first);
  state.counters["unmapped_ns"] = ns(unmapped);
  state.counters["ratio"] = ns(unmapped) > 0 ? ns(first) / ns(unmapped) : 0;
  state.counters["allocs/event"] =
      static_cast<double>(g_allocations.load() - before) / (2 * events);
}
BENCHMARK(BM_FirstStepAgainstUnmappedKey);

// An injected event: the translator returns before any port call.
void BM_InjectedEvent(benchmark::State& state) {
  BenchPort port(Image());
  KeyTranslator translator(port);
  for (auto _ : state) benchmark::DoNotOptimize(translator.HandleEvent('K', kKeyEventInjected));
}
BENCHMARK(BM_InjectedEvent);

// A new generation: the loader copies the scheme and makes the chord table from 2,048 searches
// (on its own thread in the library), and the translator takes the image.
void BM_FollowNewGeneration(benchmark::State& state) {
  BenchPort port(Image());
  KeyTranslator translator(port);
  for (auto _ : state) {
    ++port.generation;
    benchmark::DoNotOptimize(translator.HandleEvent('K', 0));
  }
}
BENCHMARK(BM_FollowNewGeneration);

}  // namespace

BENCHMARK_MAIN();
