// What TavrelScheme.exe's commands take from Windows: files, the ANSI code page, the scheme
// folder beside the program, the index look-up and the windows on the desktop. Win32.
#pragma once

#include <memory>

#include "SchemeTool.h"

std::unique_ptr<ToolPlatform> MakeWinPlatform();
