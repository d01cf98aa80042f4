// from-powertoys: a Keyboard Manager profile into schemes of a scheme folder. Platform-free.
#pragma once

#include <string>

#include "SchemeTool.h"

struct ProfileCommand {
  std::string profile;  // the file, as the command line names it
  std::string folder;   // as ToolPlatform::SchemeFolder gives it
  bool force = false;
  bool textAsKeys = false;  // texts as key chords of the layout, not as text
};

// Exit code: 0 every remap carried over, 1 something reported or not written, 2 no such
// profile or folder.
int RunProfileCommand(const ProfileCommand& command, ToolPlatform& platform,
                      const CodePage& codePage, std::string& out, std::string& err);
