// Started by the folder test with a bare program name from another folder: writes the module
// folder and the folder that the program's first argument would give, one per line.
#include <cstdio>

#include "FolderPath.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FolderPath byArgument;
  byArgument.SetPath(".");  // stands for the first command-line argument
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%s\n%s\n", ModuleFolder().c_str(), byArgument.Path().c_str());
  std::fclose(out);
  return 0;
}
