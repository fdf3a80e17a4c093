/*
 * Checks the oracle in two layers: timer readings through rounding and clamping to an answer, then
 * the ladder of thresholds alone. Both tests walk a table and go on after a mismatch, so one run
 * shows every wrong row.
 */
#include "game/oracle.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// The rows cover halves, midnight and the upper clamp. From 86398.5 to 2.0 the difference is
// -86396.5; adding 86400 gives 3.5, which rounds to 4. From 10 to 9 the same step gives 86399,
// which is held at 32767.
TEST(OracleTest, TimerReadingsGiveSecondsAndAnswer) {
  struct Case {
    const char* name;
    float ask_start, now;
    int16_t seconds;
    const char* answer;
  } cases[] = {
      {"at once", 43200.0f, 43200.0f, 0, "YES"},
      {"2.4 rounds down", 43200.0f, 43202.4f, 2, "YES"},
      {"2.5 goes to even 2", 43200.0f, 43202.5f, 2, "YES"},
      {"3.5 goes to even 4", 43200.0f, 43203.5f, 4, "NO"},
      {"3.6 rounds up", 43200.0f, 43203.6f, 4, "NO"},
      {"8.5 goes to even 8", 100.0f, 108.5f, 8, "NO"},
      {"9", 100.0f, 109.0f, 9, "Maybe"},
      {"12", 100.0f, 112.0f, 12, "Maybe"},
      {"12.5 goes to even 12", 100.0f, 112.5f, 12, "Maybe"},
      {"18.4", 43200.0f, 43218.4f, 18, "NO"},
      {"18.6", 43200.0f, 43218.6f, 19, "YES"},
      {"21", 43200.0f, 43221.0f, 21, "YES"},
      {"21.5 goes to even 22", 100.0f, 121.5f, 22, "NO"},
      {"22", 43200.0f, 43222.0f, 22, "NO"},
      {"45.4", 43200.0f, 43245.4f, 45, "NO"},
      {"45.5 goes to even 46", 100.0f, 145.5f, 46, "MAYBE"},
      {"45.6", 43200.0f, 43245.6f, 46, "MAYBE"},
      {"46", 43200.0f, 43246.0f, 46, "MAYBE"},
      {"several minutes at the menu", 43200.0f, 43587.0f, 387, "MAYBE"},
      {"question ran out its 180 s", 3600.0f, 3790.3f, 190, "MAYBE"},
      {"across midnight, 3.5 s to 4", 86398.5f, 2.0f, 4, "NO"},
      {"across midnight, a tenth", 86399.9f, 0.0f, 0, "YES"},
      {"across midnight, 50 s", 86390.0f, 40.0f, 50, "MAYBE"},
      {"a whole day beyond 16 bits", 0.0f, 86399.0f, 32767, "MAYBE"},
      {"a reading just before the start", 10.0f, 9.0f, 32767, "MAYBE"},
  };
  // The count is checked apart from the answer because neighbouring counts often share one: 2 and
  // 3 are both "YES".
  for (const Case& c : cases) {
    EXPECT_EQ(ElapsedSecondsFor(c.ask_start, c.now), c.seconds) << c.name;
    EXPECT_EQ(AnswerFor(c.ask_start, c.now), c.answer) << c.name;
  }
}

// Thresholds are exclusive, so each rung is tested at both ends: 8 is not above 8 and falls to the
// next rung's "NO", while 9 is "Maybe".
TEST(OracleTest, EveryRungFromItsFirstToItsLastSecond) {
  struct Case {
    int16_t seconds;
    const char* answer;
  } cases[] = {
      {-32768, "YES"}, {-1, "YES"},     {0, "YES"},     {3, "YES"},
      {4, "NO"},       {8, "NO"},       {9, "Maybe"},   {12, "Maybe"},
      {13, "NO"},      {18, "NO"},      {19, "YES"},    {21, "YES"},
      {22, "NO"},      {27, "NO"},      {28, "YES"},    {33, "YES"},
      {34, "NO"},      {45, "NO"},      {46, "MAYBE"},  {32767, "MAYBE"},
  };
  for (const Case& c : cases) {
    // AnswerForSeconds returns a C string, so the text must be compared, not the pointer.
    EXPECT_STREQ(AnswerForSeconds(c.seconds), c.answer)
        << c.seconds << " seconds";
  }
}

}  // namespace
