// Writes the example scheme that scripts/run puts beside the service: mappings for Notepad, by
// its program name, so that one scheme serves Wine's Notepad, the classic one under the Windows
// folder and the packaged one of Windows 11, whose folder changes with every update.
// Usage: tavrel_example_scheme FOLDER   (writes FOLDER\Schemes\Notepad.kbs)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "SchemeFormat.h"

namespace {

constexpr std::uint16_t kVkReturn = 0x0D, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25,
                        kVkDelete = 0x2E;

std::uint32_t Chord(std::uint16_t vk, ModifierFlags modifiers = 0) {
  return PackChord({vk, modifiers});
}

}  // namespace

// The command line of tavrel_close_service too (one folder, a backslash added): two programs
// of the scripts, each whole in its file.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrel_example_scheme FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  folder += "Schemes";
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr, "tavrel_example_scheme: cannot make %s (error %lu)\n", folder.c_str(),
                 GetLastError());
    return 1;
  }
  const std::vector<KeyMapping> mappings = {
      // The line with its line end: selected from its end back over the line end before it,
      // so that no empty line stays behind, also on the last line (the first line, with no
      // line end before it, is emptied).
      {Chord('D', kModCtrl),
       {Chord(kVkEnd), Chord(kVkHome, kModShift), Chord(kVkLeft, kModShift), Chord(kVkDelete)},
       "Delete the current line"},
      {Chord('D', kModCtrl | kModShift),
       {Chord(kVkHome), Chord(kVkEnd, kModShift), Chord('C', kModCtrl), Chord(kVkEnd),
        Chord(kVkReturn), Chord('V', kModCtrl)},
       "Duplicate the current line"},
      {Chord('L', kModCtrl), {Chord(kVkHome), Chord(kVkEnd, kModShift)}, "Select the line"},
      {Chord(0x71 /* F2 */), {Chord(kVkHome, kModCtrl)}, "Go to the top"},
  };
  std::vector<std::uint8_t> bytes = EncodeSchemeBytes("notepad.exe", mappings);
  std::string path = folder + "\\Notepad.kbs";
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (bytes.empty() || !ok) {
    std::fprintf(stderr, "tavrel_example_scheme: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
