// A visit cut short: the caller hangs up, or the BBS sends SIGTERM or
// SIGHUP, at moments spread over the whole session. Whenever it comes, the
// door ends within seconds with exit code 0, the BBS gets its DOOR.SYS back
// whole with the caller's remaining minutes, the questions answered so far
// are in the log, and nothing of the door keeps running.

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

#define LINE_OPENED "\f" " " CURSOR_REQUEST
// The caller's terminal stops the door's output (XOFF); the door's line
// discipline holds what the door sends from then on.
#define XOFF "\x13"

const char kThanks[] = "Thank you for using ";
const char kReload[] = ESC "[1;36;40mPlease wait while " ATTR_OFF;

// Bounds against a door that stops talking; its own pauses are 2 to 4 s.
constexpr double kScreenWait = 15;
// The longest pause a cut door may still sit out is 4 s.
constexpr double kEndWait = 10;

const char* const kQuestions[] = {
    "Will it rain tomorrow?",
    "Shall I learn the flute?",
    "Is the ferry on time?",
};

// The figures of this run of the tests, printed when it ends.
int g_cuts_tried = 0;
int g_drop_files_complete = 0;

class Figures : public testing::Environment {
 public:
  void TearDown() override {
    if (g_cuts_tried == 0) return;
    std::cout << "Hang-ups and kills tried: " << g_cuts_tried
              << ", drop files complete: " << g_drop_files_complete
              << std::endl;
  }
};

testing::Environment* const kFigures =
    testing::AddGlobalTestEnvironment(new Figures);

bool DropFileComplete(const DoorRun& run) {
  if (!run.HasFile(run.NodeDir() + "/DOOR.SYS")) return false;
  std::string data = run.ReadFile(run.NodeDir() + "/DOOR.SYS");
  return data.size() >= 2 && data.compare(data.size() - 2, 2, CRLF) == 0 &&
         SplitCrLf(data).size() == 52;
}

enum class Cut { kHangUp, kSigterm, kSighup };

// Where in the visit the cut comes.
enum class Moment {
  kDetecting,       // the door waits for the answer to its cursor request
  kTitleHeld,       // the caller's XOFF holds the title screen's first bytes
  kTitlePause,      // the pause after the title screen
  kMenu,            // waiting for the menu key
  kTyping,          // half a question typed
  kThinking,        // the pause after "Thinking"
  kAnswered,        // the pause after the answer, the question logged
  kThreeQuestions,  // the pause after the three-question message
  kGoodbyeHeld,     // the caller's XOFF holds the goodbye halfway
};

struct CutCase {
  Cut cut;
  Moment moment;
};

const char* Name(Cut cut) {
  switch (cut) {
    case Cut::kHangUp: return "HangUp";
    case Cut::kSigterm: return "Sigterm";
    case Cut::kSighup: return "Sighup";
  }
  return "";
}

const char* Name(Moment moment) {
  switch (moment) {
    case Moment::kDetecting: return "Detecting";
    case Moment::kTitleHeld: return "TitleHeld";
    case Moment::kTitlePause: return "TitlePause";
    case Moment::kMenu: return "Menu";
    case Moment::kTyping: return "Typing";
    case Moment::kThinking: return "Thinking";
    case Moment::kAnswered: return "Answered";
    case Moment::kThreeQuestions: return "ThreeQuestions";
    case Moment::kGoodbyeHeld: return "GoodbyeHeld";
  }
  return "";
}

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << Name(c.cut) << " at " << Name(c.moment);
}

class CutSessionTest : public E2eTest,
                       public testing::WithParamInterface<CutCase> {
 protected:
  // Plays the visit up to the moment. `logged` gets the questions the door
  // has logged by then.
  void PlayTo(DoorRun& run, Moment moment, std::vector<std::string>* logged) {
    if (moment == Moment::kTitleHeld) {
      ASSERT_TRUE(run.ReadUntil(CURSOR_REQUEST, kScreenWait));
      run.Send(CURSOR_REPORT XOFF);
      // The question log is opened right before the title screen is sent.
      for (int i = 0; i < 100 && !run.HasFile("door/QORVAN.DAT"); ++i) {
        Pause(0.1);
      }
      ASSERT_TRUE(run.HasFile("door/QORVAN.DAT"));
      Pause(0.3);
      EXPECT_EQ(Escaped(run.Received()), Escaped(LINE_OPENED));
      return;
    }
    ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
    if (moment == Moment::kDetecting) return;
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
    if (moment == Moment::kTitlePause) return;

    int questions = moment == Moment::kThreeQuestions ? 3 : 1;
    for (int q = 0; q < questions; ++q) {
      const std::string question = kQuestions[q];
      ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
      if (moment == Moment::kMenu) return;
      if (moment == Moment::kGoodbyeHeld) {
        run.Send("2");
        ASSERT_TRUE(run.ReadUntil(kReload, kScreenWait));
        run.Send(XOFF);
        // What left the door before the XOFF still comes.
        size_t size;
        do {
          size = run.ReceivedSize();
          Pause(0.3);
        } while (run.ReceivedSize() != size);
        EXPECT_EQ(run.Received().find(" reloads."), std::string::npos)
            << "the goodbye was not held: all " << size << " bytes came";
        return;
      }
      const std::string half = question.substr(0, question.size() / 2);
      run.Send("1" + half);
      ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kScreenWait));
      ASSERT_TRUE(run.ReadUntil(kPrompt, kScreenWait));
      ASSERT_TRUE(run.ReadUntil(TypedEcho(half), kScreenWait));
      if (moment == Moment::kTyping) return;
      run.Send(question.substr(half.size()) + "\r");
      ASSERT_TRUE(
          run.ReadUntil(TypedEcho(question, half.size()) + CRLF, kScreenWait));
      ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait));
      if (moment == Moment::kThinking) return;
      ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
      ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait));
      ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait));
      logged->push_back(question);
      // The question is logged right after the answer is shown.
      const std::string log = "door/QORVAN.DAT";
      size_t size = logged->size() * 46;
      for (int i = 0; i < 100 && run.ReadFile(log).size() < size; ++i) {
        Pause(0.05);
      }
      ASSERT_EQ(run.ReadFile(log).size(), size);
    }
    if (moment == Moment::kAnswered) return;
    ASSERT_TRUE(run.ReadUntil(kThreeQuestions, kScreenWait));
  }
};

TEST_P(CutSessionTest, DoorEndsAtOnceAndHandsBackTheCallersTime) {
  const CutCase& c = GetParam();
  DoorRun run;
  run.CopyArt();
  if (c.moment == Moment::kGoodbyeHeld) {
    // A BBS name of a megabyte makes the goodbye long enough to hold it
    // halfway.
    std::string bbs;
    while (bbs.size() < (1u << 20)) bbs += "Harbour Light BBS ";
    run.WriteConfig({run.Path(std::string(kNodeDir) + "/DOOR.SYS"), bbs,
                     "Mara", "Quillfeather"});
  } else {
    run.WriteConfig();
  }
  run.WriteDoorSys(DoorRun::SampleDoorSys());
  if (c.moment == Moment::kTitleHeld) run.AnswerCursorRequests(false);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  pid_t door = run.Pid();

  std::vector<std::string> logged;
  PlayTo(run, c.moment, &logged);
  if (HasFatalFailure()) return;
  size_t received_before = run.ReceivedSize();
  switch (c.cut) {
    case Cut::kHangUp: run.HangUp(); break;
    case Cut::kSigterm: run.Signal(SIGTERM); break;
    case Cut::kSighup: run.Signal(SIGHUP); break;
  }
  ++g_cuts_tried;
  EXPECT_EQ(run.WaitExit(kEndWait), 0);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;

  EXPECT_EQ(SessionProcesses(door), std::vector<pid_t>{});
  if (DropFileComplete(run)) ++g_drop_files_complete;
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{"DOOR.SYS"});
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
  if (c.moment == Moment::kDetecting) {
    // The game had not begun: no question log.
    EXPECT_FALSE(run.HasFile("door/QORVAN.DAT"));
  } else {
    std::string records;
    for (const std::string& q : logged) records += Record(q);
    EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), records);
  }

  // A signal is a lost carrier: whatever the door was about to send is
  // dropped, and there is no goodbye. Once the goodbye has begun, the end
  // goes on without sending the rest.
  if (c.cut != Cut::kHangUp) {
    std::string after = run.Received().substr(received_before);
    EXPECT_EQ(Escaped(after.substr(0, 200)), "") << after.size() << " bytes";
    if (c.moment != Moment::kGoodbyeHeld) {
      EXPECT_EQ(run.Received().find(kThanks), std::string::npos);
    }
  }
}

std::vector<CutCase> AllCuts() {
  std::vector<CutCase> cases;
  for (Cut cut : {Cut::kHangUp, Cut::kSigterm, Cut::kSighup}) {
    for (Moment moment :
         {Moment::kDetecting, Moment::kTitleHeld, Moment::kTitlePause,
          Moment::kMenu, Moment::kTyping, Moment::kThinking, Moment::kAnswered,
          Moment::kThreeQuestions, Moment::kGoodbyeHeld}) {
      cases.push_back({cut, moment});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutSessionTest, testing::ValuesIn(AllCuts()),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return std::string(Name(info.param.cut)) + "At" +
                                  Name(info.param.moment);
                         });

}  // namespace
}  // namespace e2e
