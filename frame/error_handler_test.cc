#include "frame/error_handler.h"

#include <filesystem>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/session_record.h"
#include "testing/fake_session.h"
#include "testing/door_test.h"

namespace {

constexpr uint8_t kBannerAttr = 207, kBlinkLightRed = 0x8C, kWhite = 0x0F;

struct ErrorHandlerTest : DoorTest {
  ErrorHandlerTest() {
    fake.clock.Set(2026, 12, 21, 16, 20, 5);
    StartFakeRemoteSession(fake);
  }
  // A key ends the two-second pause at once, so the log shows the time the
  // failure was reported.
  void Fails(int16_t code, int16_t location) {
    fake.console.Press("x");
    EXPECT_THROW(ErrorHandler(code, location), ProgramEnd);
  }
  std::string Log() const { return fake.ReadFile("VLMRCH.ERR"); }
};

TEST_F(ErrorHandlerTest, LogLineLayout) {
  struct Case {
    int code, location;
    const char* line;
  } cases[] = {
      {53, 10, "Velmarch: ERROR #  53  in Line 10  ON 12-21-2026 AT 16:20:05"},
      {53, 30, "Velmarch: ERROR #  53  in Line 30  ON 12-21-2026 AT 16:20:05"},
      {8, 0, "Velmarch: ERROR #  8  in Line 0  ON 12-21-2026 AT 16:20:05"},
      {-5, 1234,
       "Velmarch: ERROR # -5  in Line 1234  ON 12-21-2026 AT 16:20:05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorLogLine(c.code, c.location, "12-21-2026", "16:20:05"),
              c.line)
        << c.code << " at " << c.location;
  }
}

TEST_F(ErrorHandlerTest, MessageAtRow20Column20) {
  struct Case {
    int16_t code;
    std::string message;
  } cases[] = {
      {8, "Undefined error"},
      {53, "File not found"},
      {70, "Permission denied"},
      {0, "Undefined error"},
  };
  for (const Case& c : cases) {
    Fails(c.code, 3);
    std::string shown = c.message + "  Aborting.......";
    EXPECT_EQ(fake.screen.RowText(20),
              std::string(19, ' ') + shown +
                  std::string(80 - 19 - shown.size(), ' '))
        << c.code;
    EXPECT_EQ(fake.screen.At(20, 20).attr, kBlinkLightRed) << c.code;
    EXPECT_EQ(fake.screen.At(20, 19 + static_cast<int>(c.message.size())).attr,
              kBlinkLightRed)
        << c.code;
    EXPECT_EQ(fake.screen.At(20, 22 + static_cast<int>(c.message.size())).attr,
              kWhite)
        << c.code;
    EXPECT_EQ(fake.screen.row(), 21) << c.code;
    EXPECT_EQ(fake.screen.col(), 1) << c.code;
  }
}

TEST_F(ErrorHandlerTest, UnknownCodeIsLoggedWithItsNumber) {
  Fails(8, 3);
  EXPECT_EQ(Log(),
            "Velmarch: ERROR #  8  in Line 3  ON 12-21-2026 AT 16:20:05\r\n");
}

TEST_F(ErrorHandlerTest, ThreeFailuresGiveThreeLinesOldestFirst) {
  Fails(53, 10);
  fake.clock.Set(2026, 12, 21, 16, 25, 0);
  Fails(61, 0);
  fake.clock.Set(2026, 12, 22, 9, 1, 2);
  Fails(8, 3);
  EXPECT_EQ(Log(),
            "Velmarch: ERROR #  53  in Line 10  ON 12-21-2026 AT 16:20:05\r\n"
            "Velmarch: ERROR #  61  in Line 0  ON 12-21-2026 AT 16:25:00\r\n"
            "Velmarch: ERROR #  8  in Line 3  ON 12-22-2026 AT 09:01:02\r\n");
}

TEST_F(ErrorHandlerTest, LogIsAppendedToAnExistingFile) {
  fake.WriteFile("VLMRCH.ERR", "older line\r\n");
  Fails(53, 10);
  EXPECT_EQ(Log(),
            "older line\r\n"
            "Velmarch: ERROR #  53  in Line 10  ON 12-21-2026 AT 16:20:05\r\n");
}

TEST_F(ErrorHandlerTest, ClearsTheWholeScreenAndDrawsTheBanner) {
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) fake.screen.Put(row, col, '.', 0x70);
  fake.screen.SetWindow(1, 23);
  Fails(53, 10);
  int banner = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const platform::Cell& cell = fake.screen.At(row, col);
      // Row 20 holds the message, dots included.
      if (row != 20) {
        ASSERT_NE(cell.ch, '.') << row << "," << col;
      }
      if (cell.attr != kBannerAttr) continue;
      ASSERT_TRUE(row >= 8 && row <= 15 && col >= 20 && col <= 67)
          << row << "," << col;
      ASSERT_EQ(cell.ch, ' ') << row << "," << col;
      ++banner;
    }
  }
  EXPECT_GT(banner, 0);
}

TEST_F(ErrorHandlerTest, ReleasesTheLineAndSendsTheCallerNothing) {
  Fails(53, 30);
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_FALSE(Session.PortOpened);
  EXPECT_EQ(fake.line.sent, "");
}

TEST_F(ErrorHandlerTest, LocalSessionHasNoLineToRelease) {
  ResetSession();
  fake.line.Close();
  fake.line.closes = 0;
  StartFakeLocalSession(fake);
  Fails(53, 30);
  EXPECT_EQ(fake.line.closes, 0);
  EXPECT_NE(Log(), "");
}

TEST_F(ErrorHandlerTest, UnwritableLogStillEndsAndReleasesTheLine) {
  std::filesystem::create_directory(fake.dir + "/VLMRCH.ERR");
  Fails(53, 30);
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_FALSE(Session.PortOpened);
}

TEST_F(ErrorHandlerTest, PausesTwoSecondsUnlessAKeyIsPressed) {
  EXPECT_THROW(ErrorHandler(53, 10), ProgramEnd);
  EXPECT_GE(fake.system.waited, 2.0);

  fake.system.waited = 0;
  fake.console.Press("x");
  EXPECT_THROW(ErrorHandler(53, 10), ProgramEnd);
  EXPECT_EQ(fake.system.waited, 0.0);
}

// A failure that reaches the top is logged in VLMRCH.ERR and, in words with
// what the door was doing, on standard error for the BBS's log.
TEST_F(ErrorHandlerTest, FailureReachingTheTopIsReported) {
  struct Case {
    const char* name;
    void (*body)();
    const char* logged;
    const char* words;  // "" for no line on standard error
  } cases[] = {
      {"failure report", [] { throw FailureReport{53, 10}; },
       "Velmarch: ERROR #  53  in Line 10  ON 12-21-2026 AT 16:20:05\r\n",
       "quorvane: failed: no such file (error 53 at line 10)"},
      {"failure while doing",
       [] {
         Trap trap(30);
         Doing doing("read the drop file /BBS/NODE1/DOOR.SYS");
         Fail(53);
       },
       "Velmarch: ERROR #  53  in Line 30  ON 12-21-2026 AT 16:20:05\r\n",
       "quorvane: cannot read the drop file /BBS/NODE1/DOOR.SYS: no such file "
       "(error 53 at line 30)"},
      {"the doing that was in force",
       [] {
         Doing outer("read the configuration file QRV.CFG");
         { Doing inner("something done already"); }
         Fail(62);
       },
       "Velmarch: ERROR #  62  in Line 0  ON 12-21-2026 AT 16:20:05\r\n",
       "quorvane: cannot read the configuration file QRV.CFG: the file ends "
       "too soon (error 62 at line 0)"},
      {"library failure", [] { throw std::bad_alloc(); },
       "Velmarch: ERROR #  7  in Line 0  ON 12-21-2026 AT 16:20:05\r\n",
       "quorvane: failed: out of memory (error 7 at line 0)"},
      {"code without words of its own", [] { Fail(11); },
       "Velmarch: ERROR #  11  in Line 0  ON 12-21-2026 AT 16:20:05\r\n",
       "quorvane: failed: division by zero (error 11 at line 0)"},
      {"program end", [] { throw ProgramEnd{}; }, "", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(fake.dir + "/VLMRCH.ERR");
    fake.console.keys.clear();
    fake.console.Press("x");
    fake.system.logged.clear();
    EXPECT_EQ(RunDoor(c.body), 0) << c.name;
    EXPECT_EQ(Log(), c.logged) << c.name;
    std::vector<std::string> words;
    if (*c.words != '\0') words.push_back(c.words);
    EXPECT_EQ(fake.system.logged, words) << c.name;
  }
}

}  // namespace
