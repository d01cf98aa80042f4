// The soak's reference model against the replays the end-to-end tests have seen on the Wine
// desktop, and its generator's promises.
#include <gtest/gtest.h>

#include <sstream>

#include "soak_model.h"

namespace soak {
namespace {

// Physical events from "Ld 37" style words: d/u, X keycode, hook vk (hex).
Plan PlanOf(int probe, const std::vector<std::pair<int, int>>& keys, const std::string& updown) {
  Plan plan;
  Action s;
  s.kind = Action::kSwitch;
  s.probe = probe;
  plan.actions.push_back(s);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Action a;
    a.keycode = static_cast<std::uint8_t>(keys[i].first);
    a.vk = static_cast<std::uint8_t>(keys[i].second);
    a.release = updown[i] == 'u';
    plan.actions.push_back(a);
  }
  return plan;
}

std::string Seen(const std::vector<Received>& got) {
  std::string out;
  for (const Received& r : got) {
    if (!out.empty()) out += ' ';
    out += (r.up ? 'U' : 'D');
    char vk[4];
    std::snprintf(vk, sizeof vk, "%02X", r.vk);
    out += vk;
  }
  return out;
}

constexpr std::pair<int, int> kLCtrl{37, 0xA2}, kRCtrl{105, 0xA3}, kLShift{50, 0xA0},
    kRShift{62, 0xA1}, kLAlt{64, 0xA4}, kRAlt{108, 0xA5}, kB{56, 'B'}, kX{53, 'X'}, kQ{24, 'Q'},
    kK{45, 'K'}, kF2{68, 0x71};

TEST(SoakModel, PredictsTheReplaysSeenOnTheDesktop) {
  const struct {
    const char* name;
    int probe;
    std::vector<std::pair<int, int>> keys;
    const char* updown;
    const char* expected;
    std::size_t replays;
  } cases[] = {
      {"worked example", 0, {kLCtrl, kB, kB, kLCtrl}, "ddu u",
       "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11", 1},
      {"right Ctrl", 0, {kRCtrl, kB, kB, kRCtrl}, "ddu u",
       "D11 DE8 UE8 U11 D24 U24 D11 DE8 UE8 U11 D10 D23 U23 D11 U10 DE8 UE8 U42 U11", 1},
      {"Alt target", 0, {kF2, kF2}, "du", "D12 D74 U74 U12 U71", 1},
      {"Ctrl+Shift+X to Y", 0, {kLCtrl, kLShift, kX, kX, kLShift, kLCtrl}, "dddu uu",
       "D11 D10 DE8 UE8 U11 U10 D59 U59 D11 D10 DE8 UE8 U58 U10 U11", 1},
      {"right Shift+X to Z", 0, {kRShift, kX, kX, kRShift}, "ddu u",
       "D10 DE8 UE8 U10 D5A U5A D10 DE8 UE8 U58 U10", 1},
      {"Alt released first", 0, {kLAlt, kQ, kLAlt, kQ}, "ddu u",
       "D12 DE8 UE8 U12 D42 U42 D12 DE8 UE8 U12 U51", 1},
      {"right Alt", 0, {kRAlt, kQ, kQ, kRAlt}, "ddu u",
       "D12 DE8 UE8 U12 D42 U42 D12 DE8 UE8 U51 U12", 1},
      {"no targets", 0, {kLCtrl, kK, kK, kLCtrl}, "ddu u", "D11 D4B U4B U11", 0},
      {"no scheme", 2, {kLCtrl, kB, kB, kLCtrl}, "ddu u", "D11 D42 U42 U11", 0},
      {"the other scheme", 1, {kLCtrl, kB, kB, kLCtrl}, "ddu u",
       "D11 DE8 UE8 U11 D23 U23 D11 DE8 UE8 U42 U11", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string updown;
    for (const char* p = c.updown; *p; ++p)
      if (*p != ' ') updown += *p;
    const Prediction p = Predict(PlanOf(c.probe, c.keys, updown));
    EXPECT_EQ(Seen(p.probes[c.probe]), c.expected);
    EXPECT_EQ(p.started, c.replays);
    EXPECT_EQ(p.finished, c.replays);
    EXPECT_TRUE(p.modifiersUp);
  }
}

// As the soak runs on the desktop have them (state bits and characters included).
TEST(SoakModel, PredictsHeldKeysAndTexts) {
  constexpr std::pair<int, int> kF8{74, 0x77}, kF9{75, 0x78}, kT{28, 'T'}, kU{30, 'U'},
      kF7{73, 0x76}, kF6{72, 0x75}, kA{38, 'A'};
  const struct {
    const char* name;
    int probe;
    std::vector<std::pair<int, int>> keys;
    const char* updown;
    const char* expected;
    std::size_t replays;
  } cases[] = {
      {"F8 held as Ctrl, with Shift and X", 0, {kF8, kLShift, kX, kX, kLShift, kF8}, "ddd uuu",
       "D11 s=022 D10 s=02B DE8 s=02B UE8 s=02B U11 s=009 U10 s=000 D59 s=000 U59 s=000 D11 s=022 "
       "D10 s=02B DE8 s=02B UE8 s=02B U58 s=02B U10 s=022 U11 s=000",
       1},
      {"a text", 0, {kLCtrl, kT, kT, kLCtrl}, "dd uu",
       "D11 s=022 DE8 s=022 UE8 s=022 U11 s=000 DE7 s=000 C0071 UE7 s=000 DE7 s=000 C4F60 UE7 s=000 "
       "DE7 s=000 CD83D DE7 s=000 CDE00 UE7 s=000 UE7 s=000 D0D s=000 U0D s=000 D11 s=022 DE8 s=022 "
       "UE8 s=022 U54 s=022 U11 s=000",
       1},
      {"F9 held as right Shift", 1, {kF9, kB, kB, kF9}, "dd uu", "D10 s=011 D42 s=011 U42 s=011 U10 s=000",
       0},
      {"a text typed with Alt held", 1, {kLAlt, kU, kU, kLAlt}, "dd uu",
       "D12 s=084 DE8 s=084 UE8 s=084 U12 s=000 DE7 s=000 C00E9 UE7 s=000 D12 s=084 DE8 s=084 UE8 "
       "s=084 U55 s=084 U12 s=000",
       1},
      // The user's own left Ctrl let go is the held key's Ctrl let go too: B is plain B.
      {"F8 held as Ctrl, the user's Ctrl tapped", 0, {kF8, kLCtrl, kLCtrl, kB, kB, kF8}, "ddudu u",
       "D11 s=022 D11 s=022 U11 s=000 D42 s=000 U42 s=000 U11 s=000", 0},
      {"F8 without a held mapping", 1, {kF8, kF8}, "du", "D77 s=000 U77 s=000", 0},
      {"F7 tapped", 0, {kF7, kF7}, "du", "D57 s=000 U57 s=000", 1},
      {"F7 tapped with right Shift held", 0, {kRShift, kF7, kF7, kRShift}, "dd uu",
       "D10 s=011 D57 s=011 U57 s=011 U10 s=000", 1},
      {"F7 held with A", 0, {kF7, kA, kA, kF7}, "dd uu", "D10 s=009 D41 s=009 U41 s=009 U10 s=000",
       0},
      {"F7 rolled with A", 0, {kF7, kA, kF7, kA}, "dd uu", "D10 s=009 D41 s=009 U10 s=000 U41 s=000",
       0},
      {"F7 held with X: Shift+X's chord", 0, {kF7, kX, kX, kF7}, "dd uu",
       "D10 s=009 DE8 s=009 UE8 s=009 U10 s=000 D5A s=000 U5A s=000 D10 s=009 DE8 s=009 UE8 s=009 "
       "U58 s=009 U10 s=000",
       1},
      {"F6 tapped: Shift+K", 1, {kF6, kF6}, "du", "D10 s=009 D4B s=009 U4B s=009 U10 s=000", 1},
      {"F6 held with Ctrl's chord", 1, {kF6, kB, kB, kF6}, "dd uu",
       "D11 s=042 DE8 s=042 UE8 s=042 U11 s=000 D23 s=000 U23 s=000 D11 s=042 DE8 s=042 UE8 s=042 "
       "U42 s=042 U11 s=000",
       1},
      {"F7 without a mapping", 2, {kF7, kF7}, "du", "D76 s=000 U76 s=000", 0},
      // Two held at once, Ctrl+Alt+X between: each target goes up once, in the order let go.
      {"F8 and F9 held at once, F8 let go first", 0, {kF8, kF9, kX, kX, kF8, kF9}, "dddu uu",
       "D11 s=022 D12 s=126 D58 s=126 U58 s=126 U11 s=104 U12 s=000", 0},
      {"F8 and F9 held at once, F9 let go first", 0, {kF8, kF9, kX, kX, kF9, kF8}, "dddu uu",
       "D11 s=022 D12 s=126 D58 s=126 U58 s=126 U12 s=022 U11 s=000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string updown;
    for (const char* p = c.updown; *p; ++p)
      if (*p != ' ') updown += *p;
    const Prediction p = Predict(PlanOf(c.probe, c.keys, updown));
    std::string texts;
    for (const Received& r : p.probes[c.probe]) texts += (texts.empty() ? "" : " ") + Text(r);
    EXPECT_EQ(texts, c.expected);
    EXPECT_EQ(p.started, c.replays);
    EXPECT_EQ(p.finished, c.replays);
    EXPECT_TRUE(p.modifiersUp);
  }
}

TEST(SoakModel, GivesEachProbeTheSchemeOfTheFirstFormThatNamesIt) {
  const std::string programs[kProbes] = {"C:\\s\\probe0.exe", "C:\\s\\probe1.exe",
                                         "C:\\s\\probe2.exe"};
  std::vector<SchemeFile> files = SchemeFiles(programs, true);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].application, "probe1.exe");
  EXPECT_EQ(files[2].application, "*");
  // A full path of probe 1 in another folder, and the name of probe 0 with nothing in it: the
  // first matches nothing here, the second loses to probe 0's full path.
  files.push_back({"D:\\other\\probe1.exe", {}});
  files.push_back({"PROBE0.EXE", {}});
  // Which keys each probe gets, its modifiers aside (the replay cases above follow those).
  auto keys = [](const std::vector<Received>& got) {
    std::vector<Received> kept;
    for (const Received& r : got) {
      if (r.vk != 0x10 && r.vk != 0x11 && r.vk != 0x12 && r.vk != 0xE8) kept.push_back(r);
    }
    return Seen(kept);
  };
  const struct {
    int probe;
    const char* expected;
  } cases[] = {
      {0, "D24 U24 D23 U23 U42"},  // by full path: the worked example
      {1, "D23 U23 U42"},          // by name
      {2, "D21 U21 U42"},          // "*"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    const Prediction p = Predict(PlanOf(c.probe, {kLCtrl, kB, kB, kLCtrl}, "dduu"), files, programs);
    EXPECT_EQ(keys(p.probes[c.probe]), c.expected);
    EXPECT_EQ(p.started, 1u);
  }
  // Without "*", the third probe keeps its keys.
  const Prediction plain =
      Predict(PlanOf(2, {kLCtrl, kB, kB, kLCtrl}, "dduu"), SchemeFiles(programs, false), programs);
  EXPECT_EQ(keys(plain.probes[2]), "D42 U42");
  EXPECT_EQ(plain.started, 0u);
}

TEST(SoakModel, StateShowsBothHands) {
  // Both Ctrl keys held: the replay lets go of each and presses each again; one tap serves both.
  const Prediction p =
      Predict(PlanOf(1, {kLCtrl, kRCtrl, kB, kB, kRCtrl, kLCtrl}, "ddduuu"));
  std::string texts;
  for (const Received& r : p.probes[1]) texts += Text(r) + " ";
  EXPECT_EQ(texts,
            "D11 s=022 D11 s=062 DE8 s=062 UE8 s=062 U11 s=042 U11 s=000 D23 s=000 U23 s=000 "
            "D11 s=022 D11 s=062 DE8 s=062 UE8 s=062 U42 s=062 U11 s=022 U11 s=000 ");
}

TEST(SoakGenerator, IsReproducibleAndKeepsItsPromises) {
  const Plan a = Generate(7, 500, 50);
  const Plan b = Generate(7, 500, 50);
  ASSERT_EQ(a.actions.size(), b.actions.size());
  EXPECT_EQ(XdotoolKeys(a.actions, 0, a.actions.size()), XdotoolKeys(b.actions, 0, b.actions.size()));
  EXPECT_NE(XdotoolKeys(a.actions, 0, a.actions.size()),
            XdotoolKeys(Generate(8, 500, 50).actions, 0, 500));
  EXPECT_GE(a.presses, 500u);
  EXPECT_EQ(a.switches, 50u);
  EXPECT_EQ(a.actions.front().kind, Action::kSwitch);
  // Every clean switch comes with all keys up, the others with a key held as another key
  // (F8 or F9) or tapped or held (F6, F7) and nothing else; every press is released.
  int down[256] = {};
  int front = -1;
  std::size_t heldSwitches = 0;
  for (const Action& x : a.actions) {
    if (x.kind == Action::kSwitch) {
      heldSwitches += !x.clean;
      for (int vk = 0; vk < 256; ++vk) {
        if (x.clean || vk < 0x75 || vk > 0x78) {
          ASSERT_EQ(down[vk], 0) << vk;
        }
      }
      if (!x.clean) {
        ASSERT_EQ(down[0x75] + down[0x76] + down[0x77] + down[0x78], 1);
      }
      EXPECT_NE(x.probe, front);
      front = x.probe;
      continue;
    }
    down[x.vk] += x.release ? -1 : 1;
  }
  for (int d : down) EXPECT_EQ(d, 0);
  EXPECT_GT(heldSwitches, 0u);
  const Prediction p = Predict(a);
  EXPECT_TRUE(p.modifiersUp);
  EXPECT_GE(p.started, p.finished);
  EXPECT_GT(p.replays, 50u);
}

}  // namespace
}  // namespace soak
