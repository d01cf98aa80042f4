// Two processes as on a real desktop: this test runs a copy of TavrelLib.dll as the service
// does (hooks started, the shared block held), and probe programs load TavrelLib.dll and report
// their activations through ShellProc, which hands each window to the library in the service;
// its loader thread publishes and withdraws.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "SharedState.h"
#include "shared_block.h"
#include "tracking_fixture.h"

namespace tracking {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(TwoProcesses, ProbesPublishAndWithdrawThroughTheBlock) {
  Block block;
  ASSERT_TRUE(block.Ok());
  std::uint8_t* bytes = block.Bytes();
  SharedState state = block.State();

  TempFolder temp;
  const std::string schemes = temp.Path() + "Schemes\\";
  ASSERT_TRUE(CreateDirectoryA(schemes.c_str(), nullptr));
  const std::string probeA = temp.Path() + "probe_a.exe";
  const std::string probeB = temp.Path() + "probe_b.exe";
  ASSERT_TRUE(CopyFileA((OwnFolder() + "tracking_probe.exe").c_str(), probeA.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((OwnFolder() + "tracking_probe.exe").c_str(), probeB.c_str(), FALSE));
  // The scheme names probe A in other letter case: the look-up ignores it.
  WriteScheme(schemes + "a.kbs", Upper(probeA));
  WriteScheme(schemes + "other.kbs", "C:\\Other\\other.exe");
  RecordingReporter reporter;
  RebuildSchemeIndex(Folder(schemes), reporter);
  ASSERT_TRUE(reporter.reports.empty());

  // The service's library beside the Schemes folder: StartHook writes its path into the block.
  const std::string modulePath = temp.Path() + "TavrelLib.dll";
  ServiceLibrary service(temp.Path());
  ASSERT_TRUE(service.Running());
  const std::string dll = FullPath(OwnFolder() + "..\\dist\\TavrelLib.dll");

  struct Step {
    const char* what;
    const std::string* probe;
    const char* codes;
    std::int32_t generation;
    bool published;  // probe A and its scheme in the block, else both paths empty
  };
  const Step steps[] = {
      {"A activated", &probeA, "4", 1, true},
      {"B (no scheme) activated", &probeB, "4", -1, false},
      {"B again: nothing to withdraw", &probeB, "4", -1, false},
      {"A again", &probeA, "4", 2, true},
      {"A activated a second time", &probeA, "4", 2, true},
      {"B with other shell codes and a negative code", &probeB, "1 2 5 -1", 2, true},
      // Had any step above changed the block where it should not, the count would show it.
      {"B activated again", &probeB, "4", -2, false},
  };
  for (const Step& step : steps) {
    // A step that changes the generation is waited for; one that must not is given time to.
    const bool changes = state.Generation() != step.generation;
    const int code = RunHeldProbe(
        *step.probe, dll, step.codes, OwnFolder(),
        [&] { return changes && state.Generation() == step.generation; }, changes ? 5000 : 300);
    EXPECT_EQ(code, 0) << step.what;
    EXPECT_EQ(state.Generation(), step.generation) << step.what;
    if (step.published) {
      EXPECT_EQ(state.ApplicationPath(), probeA) << step.what;
      EXPECT_EQ(state.SchemePath(), schemes + "a.kbs") << step.what;
    } else {
      EXPECT_EQ(bytes[kSharedApplicationPath], 0) << step.what;
      EXPECT_EQ(bytes[kSharedSchemePath], 0) << step.what;
    }
    EXPECT_EQ(state.ModulePath(), modulePath) << "loading the library leaves it as it was";
  }
}

}  // namespace
}  // namespace tracking
