// TavrelScheme.exe: the program's entry, and its output as the console shows it. Win32.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SchemeTool.h"
#include "ToolWin.h"

namespace {

// The console shows the UTF-8 output as it is while the program runs; its own code page comes
// back afterwards.
class ConsoleUtf8 {
 public:
  ConsoleUtf8() : saved_(GetConsoleOutputCP()) {
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleUtf8() {
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }
  ConsoleUtf8(const ConsoleUtf8&) = delete;
  ConsoleUtf8& operator=(const ConsoleUtf8&) = delete;

 private:
  UINT saved_;
};

}  // namespace

int main(int argc, char** argv) {
  // Line ends as written: an export is the same bytes on standard output and in a file.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::unique_ptr<ToolPlatform> platform = MakeWinPlatform();
  std::string out, err;
  const int code = RunSchemeTool(args, *platform, out, err);
  {
    ConsoleUtf8 console;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stderr);
  }
  return code;
}
