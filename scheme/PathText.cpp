#include "PathText.h"

std::size_t FindLastSeparator(std::string_view path, LeadBytePredicate isLeadByte) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (isLeadByte && isLeadByte(byte) && i + 1 < path.size()) {
      ++i;  // the trail byte may have any value
    } else if (byte == '\\') {
      last = i;
    }
  }
  return last;
}

std::string FirstCommandLineArgument(std::string_view commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::string_view rest = commandLine.substr(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(commandLine.substr(0, commandLine.find_first_of(" \t")));
}
