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

// The same rules a piece at a time, with each line and all of them bounded:
// whatever the pieces, the lines are those of the whole file, a long line is
// cut and the lines after it keep their numbers.
TEST(TextLinesTest, BoundedLinesInAnyPieces) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string data;
    size_t capacity;
    size_t max_line;
    Lines want;
    size_t max_total = TextLines::kUnbounded;
  } cases[] = {
      {"crlf, lf, last line without end", "a\r\nb\nc", 10, 4, {"a", "b", "c"}},
      {"lone cr kept", "a\rb\n", 10, 4, {"a\rb"}},
      {"ctrl-z ends the file", "a\r\nb\x1a" "c\r\n", 10, 4, {"a", "b"}},
      {"cr before ctrl-z kept", "a\r\x1a", 10, 4, {"a\r"}},
      {"capacity", "1\n2\n3\n", 2, 4, {"1", "2"}},
      {"nothing asked for", "1\n2\n", 0, 4, {}},
      {"empty", "", 10, 4, {}},
      {"a line of the bound exactly", "abcd\nefgh\r\n", 10, 4,
       {"abcd", "efgh"}},
      {"the cr before lf is not counted", "abc\r\r\n", 10, 4, {"abc\r"}},
      {"a longer line is cut, the next keeps its number",
       "abcdefgh\r\nxy\r\n", 10, 4, {"abcd", "xy"}},
      {"cut with its cr", "abcd\r\r\nxy\n", 10, 4, {"abcd", "xy"}},
      {"long last line without end", "x\nabcdefgh", 10, 4, {"x", "abcd"}},
      {"long last line ends in cr", "abcd\r", 10, 4, {"abcd"}},
      {"ctrl-z inside a long line", "abcdefgh\x1a" "ijk\n", 10, 4, {"abcd"}},
      {"long lines as the capacity's last", "ab\nabcdefgh\nlater\n", 2, 4,
       {"ab", "abcd"}},
      {"blank lines count", "\n\r\n\nx", 10, 4, {"", "", "", "x"}},
      {"nul bytes are text", std::string("a\0b\n", 4), 10, 4,
       {std::string("a\0b", 3)}},
      {"the lines together are bounded", "abc\ndefg\nhi\n", 10, 4,
       {"abc", "def", ""}, 6},
      {"what a cut drops is left to the rest", "abcdef\nxy\n", 10, 4,
       {"abcd", "xy"}, 6},
      {"so is a dropped cr", "ab\r\ncdef\n", 10, 4, {"ab", "cdef"}, 6},
  };
  for (const Case& c : cases) {
    // Whole, cut in two at every place, and byte by byte.
    std::vector<std::vector<size_t>> cuts = {{}};
    for (size_t at = 1; at < c.data.size(); ++at) cuts.push_back({at});
    std::vector<size_t> every;
    for (size_t at = 1; at < c.data.size(); ++at) every.push_back(at);
    cuts.push_back(every);
    for (const std::vector<size_t>& cut : cuts) {
      TextLines lines(c.capacity, c.max_line, c.max_total);
      size_t from = 0;
      for (size_t at : cut) {
        lines.Take(c.data.data() + from, at - from);
        from = at;
      }
      lines.Take(c.data.data() + from, c.data.size() - from);
      EXPECT_EQ(lines.Finish(), c.want)
          << c.name << ", in " << cut.size() + 1 << " pieces";
    }
  }
}

// The reader says when it has what it takes, so that nothing after that is
// read: the capacity's lines, a Ctrl-Z, or the capacity's last line past
// its bound. A long line before the last still needs its line end.
TEST(TextLinesTest, SaysWhenNothingMoreCanChangeTheLines) {
  struct Case {
    const char* name;
    std::string data;
    size_t capacity;
    bool wants_more;
    size_t max_total = TextLines::kUnbounded;
  } cases[] = {
      {"fewer lines than the capacity", "1\n2\n", 3, true},
      {"the capacity's lines", "1\n2\n3\n", 3, false},
      {"the last line without its end yet", "1\n2\n3", 3, true},
      {"a ctrl-z", "1\n\x1a", 3, false},
      {"a long line before the last", "1\n123456789", 3, true},
      {"the last line at its bound and a cr", "1\n2\n1234\r", 3, true},
      {"the last line past its bound", "1\n2\n12345\r", 3, false},
      {"nothing asked for", "", 0, false},
      {"the last line at what is left in all", "1234\n5", 2, true, 5},
      {"the last line past what is left in all", "1234\n56", 2, false, 5},
  };
  for (const Case& c : cases) {
    TextLines lines(c.capacity, 4, c.max_total);
    EXPECT_EQ(lines.Take(c.data.data(), c.data.size()), c.wants_more) << c.name;
  }
  TextLines lines(1, 4);
  EXPECT_FALSE(lines.Take("one\ntwo\n", 8));
  EXPECT_FALSE(lines.Take("three\n", 6)) << "bytes after the end are ignored";
  EXPECT_EQ(lines.Finish(), std::vector<std::string>{"one"});
}
