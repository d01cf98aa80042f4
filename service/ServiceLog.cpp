#include "ServiceLog.h"

#include <vector>

std::string AppendLogLine(const std::string& log, const std::string& line, std::size_t maxLines) {
  // Where each old line starts; a last line without its end is ended here.
  std::string all = log;
  if (!all.empty() && all.back() != '\n') all += "\r\n";
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < all.size();) {
    starts.push_back(at);
    const std::size_t end = all.find('\n', at);
    at = end == std::string::npos ? all.size() : end + 1;
  }
  std::string text;
  for (char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;  // one event, one line
  const std::size_t keep = maxLines > 0 ? maxLines - 1 : 0;
  const std::size_t drop = starts.size() > keep ? starts.size() - keep : 0;
  std::string out = drop < starts.size() ? all.substr(starts[drop]) : std::string();
  out += text;
  out += "\r\n";
  return out;
}

std::string Seconds(std::uint32_t ms) {
  const std::uint64_t tenths = (static_cast<std::uint64_t>(ms) + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
