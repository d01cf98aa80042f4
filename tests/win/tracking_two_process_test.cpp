// Two processes as on a real desktop: this test holds the shared block as the service does,
// and probe programs load TavrelLib.dll, which takes its scheme folder from the block, and
// report their activations through ShellProc.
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

// Runs a probe program and answers its exit code (-1 when it did not end in time).
int RunProbe(const std::string& exe, const std::string& args) {
  const std::string dll = FullPath(OwnFolder() + "..\\dist\\TavrelLib.dll");
  std::string commandLine = "\"" + exe + "\" \"" + dll + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Started in the test programs' folder, where no index lies: the probe's library must find
  // the scheme folder through the block alone.
  const std::string cwd = OwnFolder();
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.c_str(), &si, &pi)) {
    return -2;
  }
  return FinishProcess(pi, 30000);
}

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

  // As StartHook does: the library's own path (the file need not be there; its folder counts).
  const std::string modulePath = temp.Path() + "TavrelLib.dll";
  state.SetModulePath(modulePath);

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
  };
  for (const Step& step : steps) {
    EXPECT_EQ(RunProbe(*step.probe, step.codes), 0) << step.what;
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
