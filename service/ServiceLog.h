// The service's log, Tavrel.log beside the schemes: one line per event the user should be able
// to look up later (a keyboard hook put in again), the newest last, the oldest dropped once the
// log is full. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kServiceLogName[] = "Tavrel.log";
inline constexpr std::size_t kServiceLogMaxLines = 200;

// The log's bytes with line appended (CR LF added), keeping at most maxLines lines: the oldest go.
// Whatever the old bytes hold, the result ends in CR LF and holds the new line whole.
std::string AppendLogLine(const std::string& log, const std::string& line,
                          std::size_t maxLines = kServiceLogMaxLines);

// A stretch of milliseconds as seconds with one decimal: 1250 -> "1.3".
std::string Seconds(std::uint32_t ms);
