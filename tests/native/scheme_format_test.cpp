// The .kbs bytes as the encoder writes them and as the bounds-checked reader reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SchemeFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Chord(std::uint16_t vk, std::uint16_t modifiers) {
  return PackChord({vk, modifiers});
}

KeyMapping Mapping(std::uint32_t source, std::vector<std::uint32_t> targets,
                   std::string description = {}) {
  return {source, std::move(targets), std::move(description)};
}

// Little-endian byte builder for the expected images.
struct Expect {
  Bytes b;
  Expect& I32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Expect& U16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Expect& Text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Expect& Field(const std::string& s) {
    Text(s);
    b.resize(b.size() + kSchemeAppPathField - s.size(), 0);
    return *this;
  }
  Expect& Zero() {
    b.push_back(0);
    return *this;
  }
};

std::int32_t I32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return static_cast<std::int32_t>(v);
}

void PutI32(Bytes& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint32_t> TargetsOf(const ChordTargets& t) {
  std::vector<std::uint32_t> v;
  for (std::int32_t i = 0; i < t.count; ++i) v.push_back(t.At(i));
  return v;
}

TEST(SchemeEncode, EmptySchemeIsTheBareHeader) {
  const Bytes bytes = EncodeSchemeBytes("C:\\Apps\\tool.exe", {});
  const Bytes expected = Expect().I32(1).Field("C:\\Apps\\tool.exe").I32(0).b;
  ASSERT_EQ(bytes.size(), 263u);
  EXPECT_EQ(bytes, expected);
}

TEST(SchemeEncode, RecordsInChordOrderAndBodiesBehindThem) {
  // Held out of order: Shift+A, then Ctrl+A (same vk), then B.
  const std::vector<KeyMapping> mappings = {
      Mapping(Chord('A', kModCtrl), {Chord('X', 0), Chord('Y', kModShift)}, "two"),
      Mapping(Chord('B', 0), {}, ""),
      Mapping(Chord('A', kModShift), {Chord(0x25, kModAlt)}, "x"),
  };
  const std::size_t first = 263 + 8 * 3;
  const std::size_t bodyShiftA = 5 + 4 * 1 + 1;
  const std::size_t bodyCtrlA = 5 + 4 * 2 + 3;
  const Bytes expected = Expect()
                             .I32(1)
                             .Field("app")
                             .I32(3)
                             .U16('A')
                             .U16(kModShift)
                             .I32(first)
                             .U16('A')
                             .U16(kModCtrl)
                             .I32(first + bodyShiftA)
                             .U16('B')
                             .U16(0)
                             .I32(first + bodyShiftA + bodyCtrlA)
                             .I32(1)
                             .U16(0x25)
                             .U16(kModAlt)
                             .Text("x")
                             .Zero()
                             .I32(2)
                             .U16('X')
                             .U16(0)
                             .U16('Y')
                             .U16(kModShift)
                             .Text("two")
                             .Zero()
                             .I32(0)
                             .Zero()
                             .b;
  EXPECT_EQ(EncodeSchemeBytes("app", mappings), expected);
}

TEST(SchemeEncode, MappingWithoutTargetsOrTextHasAFiveByteBody) {
  const Bytes bytes = EncodeSchemeBytes("", {Mapping(Chord('Q', 0), {})});
  ASSERT_EQ(bytes.size(), 263u + 8 + 5);
  EXPECT_EQ(I32At(bytes, 263 + 4), 271);
  EXPECT_EQ(Bytes(bytes.begin() + 271, bytes.end()), Bytes(5, 0));
  KeyChord source;
  ChordTargets targets;
  ASSERT_TRUE(SchemeImage(bytes).FindChord({'Q', 0}, source, targets));
  EXPECT_EQ(targets.count, 0);
}

// Two mappings for one chord, among others around them: whatever their number and place, the
// search answers the one that comes first in the file, which is the one the editor says acts.
TEST(SchemeImageFind, OfTwoMappingsForOneChordTheFirstIsFound) {
  for (int before = 0; before < 6; ++before) {
    for (int after = 0; after < 6; ++after) {
      std::vector<KeyMapping> mappings;
      for (int i = 0; i < before; ++i) mappings.push_back(Mapping(Chord(0x30 + i, 0), {Chord('B', 0)}));
      mappings.push_back(Mapping(Chord('K', kModCtrl), {Chord('1', 0)}, "first"));
      mappings.push_back(Mapping(Chord('K', kModCtrl), {Chord('2', 0), Chord('3', 0)}, "second"));
      for (int i = 0; i < after; ++i) mappings.push_back(Mapping(Chord(0x60 + i, 0), {Chord('B', 0)}));
      const Bytes bytes = EncodeSchemeBytes("app", mappings);
      KeyChord source;
      ChordTargets targets;
      SCOPED_TRACE(std::to_string(before) + " before, " + std::to_string(after) + " after");
      ASSERT_TRUE(SchemeImage(bytes).FindChord({'K', kModCtrl}, source, targets));
      ASSERT_EQ(targets.count, 1);
      EXPECT_EQ(targets.At(0), Chord('1', 0));
    }
  }
}

TEST(SchemeEncode, ApplicationPathLimit) {
  const std::string longest(254, 'p');
  const Bytes bytes = EncodeSchemeBytes(longest, {});
  ASSERT_EQ(bytes.size(), 263u);
  EXPECT_EQ(bytes[4 + 254], 0);
  EXPECT_EQ(SchemeImage(bytes).ApplicationPath(), longest);

  struct CountingSink final : ByteSink {
    std::size_t bytes = 0;
    void Write(const std::uint8_t*, std::size_t n) override { bytes += n; }
  } sink;
  EXPECT_EQ(EncodeScheme(std::string(255, 'p'), {Mapping(Chord('A', 0), {})}, sink),
            EncodeResult::kPathTooLong);
  EXPECT_EQ(sink.bytes, 0u) << "a refused scheme writes nothing";
  EXPECT_TRUE(EncodeSchemeBytes(std::string(255, 'p'), {}).empty());
}

// Everything reaches the sink through one 4096-byte buffer, in file order. The buffer goes out
// only when the next value does not fit, so with values of at most 4 bytes every chunk but the
// last is nearly full; a value larger than the buffer (a long description) passes through it.
struct ChunkSink final : ByteSink {
  std::vector<std::size_t> chunks;
  Bytes all;
  void Write(const std::uint8_t* d, std::size_t n) override {
    chunks.push_back(n);
    all.insert(all.end(), d, d + n);
  }
};

TEST(SchemeEncode, StreamsThroughTheWriteBuffer) {
  std::vector<KeyMapping> mappings;
  for (std::uint16_t vk = 1; vk <= 600; ++vk) {
    mappings.push_back(Mapping(Chord(vk, 0), {Chord(vk, 1), Chord(vk, 2)}, ""));
  }
  ChunkSink sink;
  ASSERT_EQ(EncodeScheme("app", mappings, sink), EncodeResult::kOk);
  ASSERT_GT(sink.chunks.size(), 2u);
  for (std::size_t i = 0; i + 1 < sink.chunks.size(); ++i) {
    EXPECT_LE(sink.chunks[i], kSchemeWriteBuffer);
    EXPECT_GT(sink.chunks[i], kSchemeWriteBuffer - 4) << "chunk " << i;
  }
  EXPECT_EQ(sink.all, EncodeSchemeBytes("app", mappings));
  EXPECT_TRUE(SchemeImage(sink.all).IsSound());
}

TEST(SchemeEncode, DescriptionLongerThanTheBuffer) {
  const std::vector<KeyMapping> mappings = {
      Mapping(Chord('A', 0), {Chord('B', 0)}, std::string(10000, 'L')),
      Mapping(Chord('C', 0), {Chord('D', 0)}, "short"),
  };
  ChunkSink sink;
  ASSERT_EQ(EncodeScheme("app", mappings, sink), EncodeResult::kOk);
  for (std::size_t n : sink.chunks) EXPECT_LE(n, kSchemeWriteBuffer);
  const SchemeImage image(sink.all);
  ASSERT_TRUE(image.IsSound());
  KeyMapping m;
  ASSERT_TRUE(image.ReadMapping(0, m));
  EXPECT_EQ(m.description, std::string(10000, 'L'));
  ASSERT_TRUE(image.ReadMapping(1, m));
  EXPECT_EQ(m, mappings[1]);
}

TEST(SchemeEncode, SinkFailurePassesOut) {
  struct FailingSink final : ByteSink {
    void Write(const std::uint8_t*, std::size_t) override { throw std::runtime_error("disk"); }
  } sink;
  EXPECT_THROW(EncodeScheme("app", {}, sink), std::runtime_error);
}

TEST(CompareChords, OrdersByVkThenModifiersUnsigned) {
  struct Case {
    KeyChord a, b;
    int sign;
  };
  const Case cases[] = {
      {{0x41, 0}, {0x41, 0}, 0},
      {{0x41, 0x07}, {0x42, 0x00}, -1},  // vk decides before modifiers
      {{0x42, 0x00}, {0x41, 0x07}, 1},
      {{0x41, 0x01}, {0x41, 0x02}, -1},
      {{0xFFFF, 0}, {0x0001, 0}, 1},        // unsigned vk
      {{0x41, 0x8000}, {0x41, 0x0001}, 1},  // unsigned modifiers
      {{0x41, 0x08}, {0x41, 0x00}, 1},      // extra bits count as they are
  };
  for (const Case& c : cases) {
    const int r = CompareChords(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign)
        << c.a.vk << "/" << c.a.modifiers << " vs " << c.b.vk << "/" << c.b.modifiers;
  }
}

TEST(SchemeRead, RoundTripFindsEveryChordWithItsTargetsInOrder) {
  std::vector<KeyMapping> mappings = {
      Mapping(Chord('A', kModShift), {Chord('1', 0), Chord('2', 0), Chord('3', kModCtrl)}, "s"),
      Mapping(Chord('A', kModCtrl), {Chord('Z', 0)}, "c"),
      Mapping(Chord(0x70, 0x0F08), {Chord(0x71, 0x0008)}, "odd bits"),
      Mapping(Chord(0x10, 0), {}, ""),
  };
  // Any order the editor holds them in gives the same searchable file.
  for (int rotation = 0; rotation < 4; ++rotation) {
    const Bytes bytes = EncodeSchemeBytes("app", mappings);
    const SchemeImage image(bytes);
    ASSERT_TRUE(image.IsSound());
    EXPECT_EQ(image.Version(), 1);
    EXPECT_EQ(image.MappingCount(), 4);
    for (const KeyMapping& m : mappings) {
      KeyChord source;
      ChordTargets targets;
      ASSERT_TRUE(image.FindChord(UnpackChord(m.source), source, targets)) << m.description;
      EXPECT_EQ(PackChord(source), m.source);
      EXPECT_EQ(TargetsOf(targets), m.targets);
    }
    KeyChord source;
    ChordTargets targets;
    EXPECT_FALSE(image.FindChord({'A', 0}, source, targets));
    EXPECT_FALSE(image.FindChord({'A', kModShift | kModCtrl}, source, targets));
    EXPECT_FALSE(image.FindChord({0x70, 0x0008}, source, targets));

    KeyMapping previous;
    for (std::int32_t i = 0; i < image.MappingCount(); ++i) {
      KeyMapping m;
      ASSERT_TRUE(image.ReadMapping(i, m));
      if (i > 0) {
        EXPECT_LT(CompareChords(UnpackChord(previous.source), UnpackChord(m.source)), 0);
      }
      previous = m;
    }
    std::rotate(mappings.begin(), mappings.begin() + 1, mappings.end());
  }
}

TEST(SchemeRead, EmptySchemeFindsNothing) {
  const Bytes bytes = EncodeSchemeBytes("app", {});
  KeyChord source;
  ChordTargets targets;
  EXPECT_TRUE(SchemeImage(bytes).IsSound());
  EXPECT_FALSE(SchemeImage(bytes).FindChord({'A', 0}, source, targets));
}

TEST(SchemeRead, OtherVersionsAreStillSearchable) {
  Bytes bytes = EncodeSchemeBytes("app", {Mapping(Chord('A', 0), {Chord('B', 0)})});
  PutI32(bytes, 0, 2);
  const SchemeImage image(bytes);
  EXPECT_EQ(image.Version(), 2);
  KeyChord source;
  ChordTargets targets;
  EXPECT_TRUE(image.FindChord({'A', 0}, source, targets));
}

TEST(SchemeRead, PathFieldWithoutTerminatorStopsAtTheFieldEnd) {
  Bytes bytes = EncodeSchemeBytes("", {});
  std::memset(bytes.data() + 4, 'q', kSchemeAppPathField);
  EXPECT_EQ(SchemeImage(bytes).ApplicationPath(), std::string(255, 'q'));
  // Bytes behind a terminator carry no meaning.
  bytes[4 + 3] = 0;
  EXPECT_EQ(SchemeImage(bytes).ApplicationPath(), "qqq");
}

// Damaged images: each is detected, and no accessor reads outside the bytes (each image sits
// in a heap block of exactly its size, so AddressSanitizer sees any stray read).
TEST(SchemeRead, DamagedImagesAreDetectedAndNeverOverrun) {
  const std::vector<KeyMapping> mappings = {
      Mapping(Chord('A', 0), {Chord('X', 0)}, "first"),
      Mapping(Chord('B', 0), {Chord('Y', 0), Chord('Z', 0)}, "last"),
  };
  const Bytes good = EncodeSchemeBytes("C:\\app.exe", mappings);
  const std::size_t recordB = 263 + 8;
  const std::size_t bodyB = static_cast<std::size_t>(I32At(good, recordB + 4));

  struct Case {
    const char* name;
    void (*damage)(Bytes&, std::size_t bodyB);
    bool recordsSound;
    std::int32_t mappingCount;  // what MappingCount answers
  };
  const Case cases[] = {
      {"empty", [](Bytes& b, std::size_t) { b.clear(); }, false, 0},
      {"three bytes", [](Bytes& b, std::size_t) { b.resize(3); }, false, 0},
      {"header cut", [](Bytes& b, std::size_t) { b.resize(262); }, false, 0},
      {"negative count", [](Bytes& b, std::size_t) { PutI32(b, 259, -1); }, false, 0},
      {"count past the end", [](Bytes& b, std::size_t) { PutI32(b, 259, 100); }, false, 0},
      {"huge count", [](Bytes& b, std::size_t) { PutI32(b, 259, 0x7FFFFFFF); }, false, 0},
      {"records cut", [](Bytes& b, std::size_t) { b.resize(263 + 12); }, false, 0},
      {"body offset past the end",
       [](Bytes& b, std::size_t) { PutI32(b, 263 + 8 + 4, static_cast<int>(b.size())); }, true, 2},
      {"negative body offset", [](Bytes& b, std::size_t) { PutI32(b, 263 + 8 + 4, -8); }, true, 2},
      {"body count cut", [](Bytes& b, std::size_t) { PutI32(b, 263 + 8 + 4, int(b.size()) - 2); },
       true, 2},
      {"negative target count", [](Bytes& b, std::size_t at) { PutI32(b, at, -1); }, true, 2},
      {"targets past the end", [](Bytes& b, std::size_t at) { PutI32(b, at, 1000); }, true, 2},
      {"huge target count", [](Bytes& b, std::size_t at) { PutI32(b, at, 0x7FFFFFFF); }, true, 2},
      {"description without terminator", [](Bytes& b, std::size_t) { b.pop_back(); }, true, 2},
      {"targets end at the file end", [](Bytes& b, std::size_t at) { b.resize(at + 4 + 8); }, true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = good;
    c.damage(damaged, bodyB);
    const std::size_t size = damaged.size();
    auto exact = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(exact.get(), damaged.data(), size);
    const SchemeImage image(exact.get(), size);

    EXPECT_FALSE(image.IsSound());
    EXPECT_EQ(image.RecordsSound(), c.recordsSound);
    EXPECT_EQ(image.MappingCount(), c.mappingCount);
    (void)image.Version();
    (void)image.ApplicationPath();

    KeyChord source{1, 1};
    ChordTargets targets;
    EXPECT_FALSE(image.FindChord({'B', 0}, source, targets));
    EXPECT_EQ(source, (KeyChord{1, 1})) << "a miss leaves the answer alone";

    KeyMapping out = Mapping(Chord(9, 9), {Chord(8, 8)}, "kept");
    const KeyMapping before = out;
    EXPECT_FALSE(image.ReadMapping(1, out));
    EXPECT_EQ(out, before);
    // Every index the reader might be asked for answers without reading outside.
    for (std::int32_t i : {-1, 0, 1, 2, 0x7FFFFFFF}) (void)image.ReadMapping(i, out);
  }
}

// The one check of a scheme file that every reader takes it by: the first fault, with the
// number that the message names; each image in a block of exactly its size.
TEST(SchemeRead, CheckNamesTheFirstFault) {
  const std::vector<KeyMapping> mappings = {
      Mapping(Chord('A', 0), {Chord('X', 0)}, "first"),
      Mapping(Chord('B', 0), {Chord('Y', 0), Chord('Z', 0)}, "last"),
  };
  const Bytes good = EncodeSchemeBytes("C:\\Windows\\notepad.exe", mappings);
  const std::string text =
      "Notepad's keys\r\nCtrl+Shift+K -> Home, Shift+End\r\n" + std::string(400, '.');
  Bytes version2 = good;
  version2[0] = 2;
  Bytes version0 = good;
  version0[0] = 0;
  Bytes counted = good;
  PutI32(counted, 259, 100);
  Bytes negative = good;
  PutI32(negative, 259, -2);
  Bytes secondOffset = good;
  PutI32(secondOffset, 263 + 8 + 4, static_cast<int>(good.size()) + 4);
  const struct {
    const char* name;
    Bytes bytes;
    SchemeFault fault;
    std::int64_t value;
    const char* message;
  } cases[] = {
      {"whole", good, SchemeFault::kNone, 0, ""},
      {"empty", {}, SchemeFault::kHeaderCut, 0,
       "damaged: 0 bytes, shorter than the 263-byte header of a scheme file"},
      {"header cut", Bytes(good.begin(), good.begin() + 200), SchemeFault::kHeaderCut, 200,
       "damaged: 200 bytes, shorter than the 263-byte header of a scheme file"},
      {"records cut", Bytes(good.begin(), good.begin() + 263 + 12), SchemeFault::kCountOutside, 2,
       "damaged: its mapping count 2 does not fit the file"},
      {"count past the end", counted, SchemeFault::kCountOutside, 100,
       "damaged: its mapping count 100 does not fit the file"},
      {"negative count", negative, SchemeFault::kCountOutside, -2,
       "damaged: its mapping count -2 does not fit the file"},
      {"last body cut", Bytes(good.begin(), good.end() - 3), SchemeFault::kBodyOutside, 2,
       "damaged: the body of mapping 2 lies outside the file"},
      {"a body past the end", secondOffset, SchemeFault::kBodyOutside, 2,
       "damaged: the body of mapping 2 lies outside the file"},
      {"version 2", version2, SchemeFault::kOtherVersion, 2,
       "version 2: only version 1 is a scheme file that the editor loads"},
      {"version 0", version0, SchemeFault::kOtherVersion, 0,
       "version 0: only version 1 is a scheme file that the editor loads"},
      {"text", Bytes(text.begin(), text.end()), SchemeFault::kNotAScheme, 0x65746F4E,
       "not a scheme file: it does not begin with a version number (text, perhaps)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t size = c.bytes.size();
    auto exact = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(exact.get(), c.bytes.data(), size);
    const SchemeCheck check = CheckSchemeImage(SchemeImage(exact.get(), size));
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.value, c.value);
    EXPECT_EQ(check.Whole(), c.fault == SchemeFault::kNone);
    EXPECT_EQ(SchemeCheckText(check), c.message);
  }
}

TEST(SchemeRead, IndexOutsideTheRecordsIsRefused) {
  const Bytes bytes = EncodeSchemeBytes("app", {Mapping(Chord('A', 0), {})});
  KeyMapping out;
  EXPECT_TRUE(SchemeImage(bytes).ReadMapping(0, out));
  EXPECT_FALSE(SchemeImage(bytes).ReadMapping(1, out));
  EXPECT_FALSE(SchemeImage(bytes).ReadMapping(-1, out));
  EXPECT_FALSE(SchemeImage().ReadMapping(0, out));
  EXPECT_EQ(SchemeImage().ApplicationPath(), "");
}

}  // namespace
