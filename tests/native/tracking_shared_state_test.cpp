// The shared block's fields and generation protocol, and the decision of one activation.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Activation.h"
#include "SharedState.h"

namespace {

// A heap block of exactly 784 bytes: a read past it is caught by the sanitizer.
struct Block {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSharedStateSize, 0);
  SharedState state{bytes.data()};
  void SetGeneration(std::int32_t g) {
    const auto u = static_cast<std::uint32_t>(g);
    for (int i = 0; i < 4; ++i)
      bytes[kSharedGeneration + i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
};

TEST(SharedStateLayout, FieldsSitAtTheirOffsetsGenerationLittleEndian) {
  Block b;
  b.state.SetModulePath("C:\\T\\TavrelLib.dll");
  b.state.Publish("C:\\A\\a.exe", "C:\\T\\Schemes\\a.kbs");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b.bytes[0]), "C:\\T\\TavrelLib.dll");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b.bytes[260]), "C:\\A\\a.exe");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b.bytes[520]), "C:\\T\\Schemes\\a.kbs");
  b.SetGeneration(0x01020304);
  EXPECT_EQ(b.bytes[780], 0x04);
  EXPECT_EQ(b.state.Generation(), 0x01020304);
  b.SetGeneration(-2);
  EXPECT_EQ(b.state.Generation(), -2);
}

TEST(SharedStateFields, ReadsStopAtTheFieldWhenATerminatorIsMissing) {
  Block b;
  // A faulty writer: every byte of the block non-zero.
  std::memset(b.bytes.data(), 'x', kSharedStateSize);
  EXPECT_EQ(b.state.ModulePath(), std::string(260, 'x'));
  EXPECT_EQ(b.state.ApplicationPath(), std::string(260, 'x'));
  EXPECT_EQ(b.state.SchemePath(), std::string(260, 'x'));
  char out[kSharedFieldSize];
  b.state.CopySchemePath(out);
  EXPECT_EQ(std::string(out), std::string(259, 'x')) << "copy cut to the field, terminated";
  EXPECT_TRUE(b.state.ApplicationPathEquals(std::string(260, 'x').c_str()));
  EXPECT_FALSE(b.state.ApplicationPathEquals(std::string(261, 'x').c_str()));
  EXPECT_FALSE(b.state.ApplicationPathEquals(std::string(259, 'x').c_str()));
}

TEST(SharedStateFields, WritesKeepATerminatorInsideTheField) {
  Block b;
  std::memset(b.bytes.data(), 'y', kSharedStateSize);
  b.state.SetModulePath(std::string(400, 'm'));
  EXPECT_EQ(b.state.ModulePath(), std::string(259, 'm'));
  EXPECT_EQ(b.bytes[260], 'y') << "the next field is untouched";
  b.SetGeneration(0);
  b.state.Publish(std::string(300, 'a'), std::string(300, 's'));
  EXPECT_EQ(b.state.ApplicationPath(), std::string(259, 'a'));
  EXPECT_EQ(b.state.SchemePath(), std::string(259, 's'));
  EXPECT_EQ(b.state.Generation(), 1);
}

TEST(SharedStateFields, ApplicationPathEqualityIsExact) {
  Block b;
  b.state.Publish("C:\\A\\a.exe", "s");
  EXPECT_TRUE(b.state.ApplicationPathEquals("C:\\A\\a.exe"));
  EXPECT_FALSE(b.state.ApplicationPathEquals("c:\\a\\a.exe"));
  EXPECT_FALSE(b.state.ApplicationPathEquals("C:\\A\\a.ex"));
  EXPECT_FALSE(b.state.ApplicationPathEquals("C:\\A\\a.exe2"));
}

TEST(GenerationProtocol, PublishAndWithdrawSequences) {
  enum Op { P, W };
  struct Case {
    const char* what;
    std::int32_t start;
    std::vector<Op> ops;
    std::vector<std::int32_t> generations;  // after each op
  };
  const std::vector<Case> cases = {
      {"fresh: publish, withdraw, publish", 0, {P, W, P}, {1, -1, 2}},
      {"publish from -5", -5, {P}, {6}},
      {"withdraw twice", 1, {W, W}, {-1, -1}},
      {"withdraw from 0", 0, {W}, {0}},
      {"publish the same again", 3, {P, P}, {4, 5}},
      {"after the largest value", INT_MAX, {P}, {1}},
      {"withdrawn at the largest value", INT_MAX, {W, P}, {-INT_MAX, 1}},
      {"the most negative value", INT_MIN, {P}, {1}},
  };
  for (const Case& c : cases) {
    Block b;
    b.SetGeneration(c.start);
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
      if (c.ops[i] == P) {
        b.state.Publish("C:\\a.exe", "C:\\a.kbs");
        EXPECT_EQ(b.state.ApplicationPath(), "C:\\a.exe") << c.what;
        EXPECT_EQ(b.state.SchemePath(), "C:\\a.kbs") << c.what;
      } else {
        b.state.Withdraw();
        EXPECT_EQ(b.bytes[kSharedApplicationPath], 0) << c.what;
        EXPECT_EQ(b.bytes[kSharedSchemePath], 0) << c.what;
      }
      EXPECT_EQ(b.state.Generation(), c.generations[i]) << c.what << ", step " << i;
    }
  }
}

TEST(GenerationProtocol, FollowingOpensOnNewPositiveClosesOtherwise) {
  struct Case {
    std::int32_t seen, current;
    FollowAction action;
  };
  const std::vector<Case> cases = {
      {0, 0, FollowAction::None},   {0, 1, FollowAction::Open},       {1, 1, FollowAction::None},
      {1, -1, FollowAction::Close}, {-1, 2, FollowAction::Open},      {5, 0, FollowAction::Close},
      {-1, -1, FollowAction::None}, {INT_MAX, 1, FollowAction::Open},
  };
  for (const Case& c : cases) {
    std::int32_t seen = c.seen;
    EXPECT_EQ(FollowGeneration(c.current, seen), c.action) << c.seen << " -> " << c.current;
    EXPECT_EQ(seen, c.current);
  }
}

TEST(NullBlock, ReadsAsEmptyAndIgnoresWrites) {
  SharedState none;
  EXPECT_FALSE(none.HasBlock());
  none.SetModulePath("m");
  none.Publish("a", "s");
  none.Withdraw();
  EXPECT_EQ(none.ModulePath(), "");
  EXPECT_EQ(none.SchemePath(), "");
  EXPECT_EQ(none.Generation(), 0);
  EXPECT_FALSE(none.ApplicationPathEquals(""));
  char out[kSharedFieldSize] = "junk";
  none.CopySchemePath(out);
  EXPECT_STREQ(out, "");
}

// A fake index: answers for the executables it holds and counts the look-ups.
struct FakeIndex {
  std::vector<std::pair<std::string, std::string>> entries;
  int lookups = 0;
  static bool Look(const char* exe, char (&out)[kSharedFieldSize], void* context) {
    auto* self = static_cast<FakeIndex*>(context);
    ++self->lookups;
    for (const auto& [app, scheme] : self->entries) {
      if (app == exe) {
        std::strcpy(out, scheme.c_str());
        return true;
      }
    }
    return false;
  }
};

TEST(Activation, SwitchingBetweenApplications) {
  FakeIndex index{{{"C:\\A\\a.exe", "C:\\S\\a.kbs"}, {"C:\\A\\A.EXE", "C:\\S\\a.kbs"}}};
  Block b;
  struct Step {
    const char* exe;  // null: the program could not be found
    ActivationResult result;
    std::int32_t generation;
    const char* app;
    int lookups;  // total so far
    bool lookUpAgain = false;
  };
  const std::vector<Step> steps = {
      {"C:\\A\\a.exe", ActivationResult::Published, 1, "C:\\A\\a.exe", 1},
      {"C:\\A\\a.exe", ActivationResult::Unchanged, 1, "C:\\A\\a.exe", 1},  // no look-up
      // Asked to look again (the index was rebuilt): the published application is looked up.
      {"C:\\A\\a.exe", ActivationResult::Published, 2, "C:\\A\\a.exe", 2, true},
      {"C:\\B\\b.exe", ActivationResult::Withdrawn, -2, "", 3},
      {"C:\\C\\c.exe", ActivationResult::Withdrawn, -2, "", 4},
      {"C:\\A\\a.exe", ActivationResult::Published, 3, "C:\\A\\a.exe", 5},
      // Differs only in case: looked up and published again.
      {"C:\\A\\A.EXE", ActivationResult::Published, 4, "C:\\A\\A.EXE", 6},
      // Unknown program in front: withdraw, never keep another application's scheme.
      {nullptr, ActivationResult::Withdrawn, -4, "", 6},
      {"", ActivationResult::Withdrawn, -4, "", 6},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(ApplyActivation(b.state, s.exe, FakeIndex::Look, &index, s.lookUpAgain), s.result)
        << i;
    EXPECT_EQ(b.state.Generation(), s.generation) << i;
    EXPECT_EQ(b.state.ApplicationPath(), s.app) << i;
    EXPECT_EQ(b.state.SchemePath(), s.result == ActivationResult::Withdrawn ? "" : "C:\\S\\a.kbs")
        << i;
    EXPECT_EQ(index.lookups, s.lookups) << i;
  }
}

TEST(Activation, AStaleWithdrawalDoesNotShutTheApplicationOut) {
  // Two processes write the block without a lock. A withdrawal (B in front) empties the paths
  // and reads the generation; a publication for A then writes its paths and generation 4; the
  // withdrawal ends by writing its negation of the 3 it had read.
  FakeIndex index{{{"C:\\A\\a.exe", "C:\\S\\a.kbs"}}};
  Block b;
  b.SetGeneration(3);
  b.bytes[kSharedApplicationPath] = 0;
  b.bytes[kSharedSchemePath] = 0;
  const std::int32_t readByWithdrawal = b.state.Generation();
  b.state.Publish("C:\\A\\a.exe", "C:\\S\\a.kbs");
  ASSERT_EQ(b.state.Generation(), 4);
  b.SetGeneration(-readByWithdrawal);
  ASSERT_EQ(b.state.ApplicationPath(), "C:\\A\\a.exe");

  // A in front again: the block names it but publishes nothing, so it is looked up.
  EXPECT_EQ(ApplyActivation(b.state, "C:\\A\\a.exe", FakeIndex::Look, &index),
            ActivationResult::Published);
  EXPECT_EQ(b.state.Generation(), 4);
  EXPECT_EQ(index.lookups, 1);
  EXPECT_EQ(ApplyActivation(b.state, "C:\\A\\a.exe", FakeIndex::Look, &index),
            ActivationResult::Unchanged);
  // Generation 0 with a name left in the block is no publication either.
  b.SetGeneration(0);
  EXPECT_EQ(ApplyActivation(b.state, "C:\\A\\a.exe", FakeIndex::Look, &index),
            ActivationResult::Published);
  EXPECT_EQ(b.state.Generation(), 1);
}

TEST(Activation, WithoutABlockNothingIsLookedUpOrWritten) {
  FakeIndex index{{{"C:\\A\\a.exe", "C:\\S\\a.kbs"}}};
  SharedState none;
  EXPECT_EQ(ApplyActivation(none, "C:\\A\\a.exe", FakeIndex::Look, &index),
            ActivationResult::Unchanged);
  EXPECT_EQ(ApplyActivation(none, nullptr, FakeIndex::Look, &index), ActivationResult::Unchanged);
  EXPECT_EQ(index.lookups, 0);
}

}  // namespace
