// The door as a BBS runs it: the real program, the caller on a
// pseudo-terminal, the exact bytes the caller receives and the files left
// behind.

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

// What start-up sends before it knows the caller's terminal: a form feed,
// then the ANSI detection's blank and cursor position request.
#define LINE_OPENED "\f" " " CURSOR_REQUEST

// Generous bounds, there only so that a door that stops talking cannot hang
// the test: the door's own pauses are 2 to 4 seconds each.
constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

int MinutesBetween(int earlier, int later) {
  return (later - earlier + 1440) % 1440;
}

// The files a session leaves in the door's directory: its artwork, its
// configuration and the question log; never an error log.
std::vector<std::string> SessionFiles(std::vector<std::string> art) {
  art.push_back("QORVAN.DAT");
  art.push_back(kConfigName);
  std::sort(art.begin(), art.end());
  return art;
}

struct HangUpCase {
  const char* label;
  const char* drop_name;  // the DOOR.SYS as the BBS named it on disk
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.drop_name; }

class HangUpTest : public E2eTest,
                   public testing::WithParamInterface<HangUpCase> {};

// The caller hangs up while the door waits at the menu: the BBS gets the
// DOOR.SYS back, in the file it gave, and the door exits 0.
TEST_P(HangUpTest, DropFileIsWrittenBackAndTheDoorExits) {
  const HangUpCase& c = GetParam();
  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys(), c.drop_name);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(CURSOR_REQUEST, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.HangUp();
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = MinutesBetween(start_minute, MinuteOfDay());

  std::string received = run.Received();
  if (PauseAfterScreen(run, kTitle) == 0 && PauseAfterScreen(run, kMenu) == 0) {
    EXPECT_EQ(Escaped(received),
              Escaped(LINE_OPENED + ScreenSent(run, kTitle) +
                      ScreenSent(run, kMenu)));
  } else {
    EXPECT_EQ(received.compare(0, strlen(LINE_OPENED), LINE_OPENED), 0)
        << Escaped(received);
  }
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60,
                            c.drop_name);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{c.drop_name});
  EXPECT_EQ(run.ListDir(kDoorDir), SessionFiles(art));
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"), "");
}

const HangUpCase kHangUpCases[] = {
    {"UpperCaseName", "DOOR.SYS"},
    {"LowerCaseName", "door.sys"},
};

INSTANTIATE_TEST_SUITE_P(DoorSession, HangUpTest,
                         testing::ValuesIn(kHangUpCases),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(info.param.label);
                         });

struct DoorSessionTest : E2eTest {};

// A missing configuration file: one line in the error log, nothing on the
// caller's line, exit 0. An earlier failure's line stays in front.
TEST_F(DoorSessionTest, MissingConfigurationIsLoggedAsFileNotFound) {
  struct {
    const char* name;
    std::string earlier_log;
  } cases[] = {
      {"no log yet", ""},
      {"log of an earlier failure",
       "Velmarch: ERROR #  53  in Line 30  ON 12-21-2026 AT 16:20:05" CRLF},
  };
  const std::regex line(
      "Velmarch: ERROR #  53  in Line 10  ON "
      "(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4} "
      "AT ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run;
    const std::string log = std::string(kDoorDir) + "/VLMRCH.ERR";
    if (!c.earlier_log.empty()) run.WriteFile(log, c.earlier_log);
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.WaitExit(kExitWait), 0);

    EXPECT_EQ(run.ListDir(kDoorDir), std::vector<std::string>{"VLMRCH.ERR"});
    std::string written = run.ReadFile(log);
    ASSERT_EQ(written.compare(0, c.earlier_log.size(), c.earlier_log), 0)
        << Escaped(written);
    std::string added = written.substr(c.earlier_log.size());
    EXPECT_TRUE(std::regex_match(added, line)) << Escaped(added);
    EXPECT_EQ(run.Received(), "");
  }
}

// A sysop's session from the command line never touches a caller's line or a
// drop file, and a SIGTERM (a sysop or the system shutting the door down)
// still ends it promptly.
TEST_F(DoorSessionTest, LocalSessionWritesNoDropFileAndEndsOnSigterm) {
  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  ASSERT_TRUE(run.Start({"LOCAL"}));
  // The question log is opened right before the first screen.
  for (int i = 0; i < 150 && !run.HasFile("door/QORVAN.DAT"); ++i) Pause(0.1);
  ASSERT_TRUE(run.HasFile("door/QORVAN.DAT"));
  Pause(1);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(10), 0);

  EXPECT_EQ(run.Received(), "");
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{});
  art.push_back("QORVAN.DAT");
  std::sort(art.begin(), art.end());
  EXPECT_EQ(run.ListDir(kDoorDir), art);
}

// A caller whose terminal never answers the cursor position request gets the
// notice and the goodbye as plain text, and the BBS its DOOR.SYS back.
TEST_F(DoorSessionTest, CallerWithoutAnsiIsTurnedAwayInPlainText) {
  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  run.AnswerCursorRequests(false);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = MinutesBetween(start_minute, MinuteOfDay());

  EXPECT_EQ(Escaped(run.Received()),
            Escaped(LINE_OPENED "THIS PROGRAM REQUIRES ANSI" CRLF "\f" +
                    PlainGoodbye()));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
  // The game never began: no question log.
  art.push_back(kConfigName);
  std::sort(art.begin(), art.end());
  EXPECT_EQ(run.ListDir(kDoorDir), art);
}

// Choosing 2 at the menu leaves at once, without the three-question message.
// No artwork here: each screen is the door's notice of a missing file.
TEST_F(DoorSessionTest, MenuChoiceTwoLeavesWithTheGoodbye) {
  DoorRun run;
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = MinutesBetween(start_minute, MinuteOfDay());

  // "File not found!" is centred (column 32) in light red with a bell, a
  // line below the tracked row.
  EXPECT_EQ(Escaped(run.Received()),
            Escaped(LINE_OPENED
                    CRLF ESC "[2;32f" ESC "[1;31;40mFile not found!" ATTR_OFF
                    "\a" CRLF
                    CRLF ESC "[4;32f" ESC "[1;31;40mFile not found!" ATTR_OFF
                    "\a" CRLF
                    ESC "[5;1f" + MenuKeyEcho('2') +
                    CLEAR_BLACK + AnsiGoodbye()));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), "");
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

// A whole visit: three questions, the answers by the time taken, the
// three-question message, the goodbye, the log and the drop file.
TEST_F(DoorSessionTest, ThreeQuestionsAreAnsweredLoggedAndTheCallerSentBack) {
  struct Question {
    std::string text;
    double ponder;       // seconds at the menu before typing
    const char* answer;  // nullptr: any answer
  };
  const Question questions[] = {
      {"Will it rain tomorrow?", 0, "YES"},
      {"Shall I learn the flute?", 5.5, "NO"},
      // 46 characters: the input ends by itself, without ENTER.
      {"Is the harbour light going to shine all night?", 0, nullptr},
  };
  ASSERT_EQ(questions[2].text.size(), 46u);

  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  run.WriteConfig();
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));

  const std::string answer_screen = ScreenSent(run, kAnswerScreen);
  for (const Question& q : questions) {
    SCOPED_TRACE(q.text);
    bool ended = q.text.size() < 46;
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    Pause(q.ponder > 0 ? q.ponder + PauseAfterScreen(run, kMenu) : 0);
    run.Send("1" + q.text + (ended ? "\r" : ""));

    ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kScreenWait));
    ASSERT_TRUE(run.ReadUntil(kPrompt, kScreenWait));
    std::string skipped;
    ASSERT_TRUE(run.ReadUntil(QuestionEcho(q.text), kScreenWait, &skipped));
    EXPECT_EQ(skipped, "");
    ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait, &skipped));
    EXPECT_EQ(skipped, "");
    ASSERT_TRUE(run.ReadUntil(answer_screen, kScreenWait));
    ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait, &skipped));
    if (PauseAfterScreen(run, kAnswerScreen) == 0) {
      EXPECT_EQ(skipped, "");
    }
    std::string answer;
    ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait, &answer));
    if (q.answer != nullptr) {
      EXPECT_EQ(answer, q.answer);
    } else {
      EXPECT_TRUE(answer == "YES" || answer == "NO" || answer == "MAYBE" ||
                  answer == "Maybe")
          << answer;
    }
  }
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(kThreeQuestions, kScreenWait, &skipped));
  // After the third answer the menu is not shown again.
  EXPECT_EQ(skipped, "");
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int minutes = MinutesBetween(start_minute, MinuteOfDay());

  std::string received = run.Received();
  EXPECT_TRUE(EndsWith(received, std::string(kThreeQuestions) + CLEAR_BLACK +
                                     AnsiGoodbye()))
      << Escaped(received.substr(std::min(received.size(),
                                          received.rfind(CLEAR_BLUE))));
  EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"),
            Record(questions[0].text) + Record(questions[1].text) +
                Record(questions[2].text));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
  EXPECT_EQ(run.ListDir(kDoorDir), SessionFiles(art));
}

}  // namespace
}  // namespace e2e
