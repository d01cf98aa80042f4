// The service log's bounding: the newest lines stay, the oldest go, nothing is cut in half.
#include <gtest/gtest.h>

#include <string>

#include "ServiceLog.h"

namespace {

struct LogCase {
  const char* name;
  std::string before;
  std::size_t maxLines;
  std::string after;  // with the line "new" appended
};

TEST(ServiceLog, KeepsTheNewestLinesWhole) {
  const LogCase cases[] = {
      {"empty", "", 3, "new\r\n"},
      {"under the bound", "a\r\nb\r\n", 3, "a\r\nb\r\nnew\r\n"},
      {"at the bound the oldest goes", "a\r\nb\r\nc\r\n", 3, "b\r\nc\r\nnew\r\n"},
      {"far over the bound (a smaller bound than before)", "a\r\nb\r\nc\r\nd\r\ne\r\n", 2,
       "e\r\nnew\r\n"},
      {"a last line without its end is ended", "a\r\nb", 3, "a\r\nb\r\nnew\r\n"},
      {"lines ended by LF alone count as lines", "a\nb\nc\n", 3, "b\nc\nnew\r\n"},
      {"a bound of one keeps the new line only", "a\r\n", 1, "new\r\n"},
  };
  for (const LogCase& c : cases) {
    EXPECT_EQ(AppendLogLine(c.before, "new", c.maxLines), c.after) << c.name;
  }
}

TEST(ServiceLog, ALineWithLineEndsStaysOneLine) {
  EXPECT_EQ(AppendLogLine("", "one\r\ntwo\n"), "one  two \r\n");
  std::string log;
  for (int i = 0; i < 500; ++i) log = AppendLogLine(log, "line " + std::to_string(i));
  EXPECT_EQ(log.rfind("line 300\r\n", 0), 0u) << "the oldest 300 went";
  EXPECT_EQ(log.size() - log.rfind("line 499\r\n"), 10u);
}

TEST(ServiceLog, SecondsWithOneDecimal) {
  EXPECT_EQ(Seconds(0), "0.0");
  EXPECT_EQ(Seconds(49), "0.0");
  EXPECT_EQ(Seconds(50), "0.1");
  EXPECT_EQ(Seconds(1250), "1.3");
  EXPECT_EQ(Seconds(61000), "61.0");
  EXPECT_EQ(Seconds(0xFFFFFFFFu), "4294967.3");
}

}  // namespace
