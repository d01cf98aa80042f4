// The application manifest embedded in the shipped programs, read from their resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The deliverables folder (a Unix path, from CMake) as Wine sees it.
std::string DistFolder() {
  std::string out = std::string("Z:") + TAVREL_DIST_DIR + "\\";
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string Manifest(const std::string& program) {
  HMODULE module = LoadLibraryExA(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "<not loaded>";
  std::string text = "<none>";
  // The manifest a program is created with: resource 1 of type RT_MANIFEST (24).
  if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    if (HGLOBAL data = LoadResource(module, found)) {
      text.assign(static_cast<const char*>(LockResource(data)), SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

TEST(ProgramManifest, CommonControlsSixDpiAwareAndAsInvoker) {
  for (const char* name : {"TavrelService.exe"}) {
    SCOPED_TRACE(name);
    const std::string m = Manifest(DistFolder() + name);
    for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                             ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>"}) {
      EXPECT_NE(m.find(part), std::string::npos) << part << " not in\n" << m;
    }
  }
}

}  // namespace
