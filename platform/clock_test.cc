#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ClockTextTest, TimeAndDateAreZeroPaddedFields) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* time;
    const char* date;
  } cases[] = {
      {2026, 12, 31, 23, 59, 59, "23:59:59", "12-31-2026"},
      {2000, 1, 2, 0, 0, 0, "00:00:00", "01-02-2000"},
      {999, 9, 9, 9, 5, 7, "09:05:07", "09-09-0999"},
      // Beyond their fields, only the last digits are shown.
      {12026, 10, 10, 10, 10, 10, "10:10:10", "10-10-2026"},
  };
  for (const Case& c : cases) {
    ClockReading r{};
    r.year = c.year;
    r.month = c.month;
    r.day = c.day;
    r.hour = c.hour;
    r.minute = c.minute;
    r.second = c.second;
    EXPECT_EQ(TimeText(r), c.time);
    EXPECT_EQ(DateText(r), c.date);
  }
}

}  // namespace
}  // namespace platform
