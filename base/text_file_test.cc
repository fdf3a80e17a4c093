/*
 * Runs SplitLines over a table of inputs, one row for each rule about line ends, Ctrl-Z and
 * capacity.
 */
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SplitLinesTest, LineEndsCtrlZAndCapacity) {
  using Lines = std::vector<std::string>;
  // The Ctrl-Z row splits its literal in two because a "c" straight after \x1a would be read as
  // part of the hex escape.
  struct Case {
    const char* name;
    std::string data;
    size_t capacity;
    Lines want;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", 10, {"a", "b"}},
      {"lf", "a\nb\n", 10, {"a", "b"}},
      {"last line without end", "a\nb", 10, {"a", "b"}},
      {"lone cr kept", "a\rb\n", 10, {"a\rb"}},
      {"blank lines count", "\n\nx\n", 10, {"", "", "x"}},
      {"ctrl-z ends the file", "a\r\nb\x1a" "c\r\n", 10, {"a", "b"}},
      {"cr before ctrl-z kept", "a\r\x1a", 10, {"a\r"}},
      {"capacity", "1\n2\n3\n", 2, {"1", "2"}},
      {"empty", "", 10, {}},
  };
  for (const Case& c : cases) {
    // The row's name is printed on a mismatch, and the remaining rows still run.
    EXPECT_EQ(SplitLines(c.data, c.capacity), c.want) << c.name;
  }
}
