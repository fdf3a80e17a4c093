/*
 * Runs one caller's session: fills in Session, starts it, checks for ANSI, then loops through
 * menu, question and answer. The global Session brings each typed line back from GetInput. The
 * oracle turns two timer readings into the answer, and the question text goes only to the log. The
 * loop itself ends only through Leave, which does not return.
 */
#include "game/game.h"

#include "base/time_and_files.h"
#include "frame/session_end.h"
#include "base/session_record.h"
#include "frame/startup.h"
#include "game/oracle.h"
#include "game/question_log.h"
#include "terminal/display.h"
#include "terminal/file_display.h"
#include "terminal/input.h"
#include "terminal/prompts.h"

const char kDoorName[] = "Quorvane";
const char kDoorVersion[] = " 1.00";

namespace {

constexpr int kQuestionsPerSession = 3;
constexpr int32_t kInputWait = 180;
// Equal to QuestionLog::kRecordLength, beyond which Append would cut the text.
constexpr int16_t kQuestionLength = 46;

const char kTitleScreen[] = "QORVAN1.ANS";
const char kMenuScreen[] = "QORVAN2.ANS";
const char kAnswerScreen[] = "QORVAN3.ANS";

[[noreturn]] void Leave() {
  ClearScreen(0);
  CarrierCheckpoint();
  EndSession("Y");
}

}  // namespace

void GameMain() {
  Session.DoorName = kDoorName;
  Session.DoorVersion = kDoorVersion;
  Session.KeyTimeout = 240;

  StartSession();
  CarrierCheckpoint();
  DetectAnsi();
  CarrierCheckpoint();
  if (Session.AnsiOn == 0) {
    ShowText("THIS PROGRAM REQUIRES ANSI", 15, 1, 1, 0, 10, 0, 1, 1, 0);
    CarrierCheckpoint();
    Leave();
  }

  Session.ColorOn = -1;
  int question_count = 1;
  QuestionLog log;
  log.Open();

  ShowFile(kTitleScreen);
  CarrierCheckpoint();
  Delay(3);
  CarrierCheckpoint();

  for (;;) {
    // The count starts at 1 and rises after each question, so the fourth pass finds 4 > 3 and ends
    // the session.
    if (question_count > kQuestionsPerSession) {
      ClearScreen(1);
      ShowText("I Can Answer Only 3 Questions Per Session", 15, 4, 0, 0, 15, 0,
               0, 0, 0);
      CarrierCheckpoint();
      Delay(3);
      Leave();
    }

    ShowFile(kMenuScreen);
    CarrierCheckpoint();
    float ask_start = Timer();
    // Any other input waits again without restarting the clock, so time spent at the menu counts
    // towards the answer.
    for (;;) {
      GetInput(1, kInputWait, 1, 1);
      if (Session.InputLine == "1") break;
      if (Session.InputLine == "2") Leave();
    }

    ShowText("Enter Your Question ", 15, 1, 0, 0, 21, 10, 1, 0, 0);
    CarrierCheckpoint();
    GetInput(kQuestionLength, kInputWait, 15, 1);
    ++question_count;
    // Read before the "Thinking" pause, which therefore adds nothing: 100.0 to 109.0 is 9 seconds,
    // "Maybe".
    std::string answer = AnswerFor(ask_start, Timer());
    std::string question = Session.InputLine;

    ShowText("Thinking", 15, 4, 1, 0, 23, 10, 0, 0, 0);
    CarrierCheckpoint();
    Delay(4);
    CarrierCheckpoint();
    ShowFile(kAnswerScreen);
    CarrierCheckpoint();
    ShowText(answer, 15, 1, 0, 0, 7, 10, 0, 0, 0);
    CarrierCheckpoint();

    log.Append(question);
    Delay(4);
    CarrierCheckpoint();
  }
}
