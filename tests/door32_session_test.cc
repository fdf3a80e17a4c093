// DOOR32.SYS sessions as a BBS with a telnet server runs them: the real
// program handed one end of a socket pair, the caller speaking telnet on the
// other end. Once the telnet commands are taken out, the caller's screen and
// the files left behind are those of the same game played by a caller on a
// serial line (a pseudo-terminal handed over by DOOR32.SYS the same way).

#include <string.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/door_harness.h"

namespace {

using namespace std::string_literals;
// The runs here hand the door a socket or a descriptor through DOOR32.SYS;
// the configuration names the DOOR32.SYS in lower case, as the BBS writes
// it, and a hard space in the BBS's name.
using e2e::EndsWith;
using e2e::kAnswerScreen;
using e2e::kMenu;
using e2e::kThreeQuestions;
using e2e::kTitle;
using e2e::Escaped;
using e2e::Joined;
using e2e::MenuKeyEcho;
using e2e::QuestionEcho;
using e2e::Record;

// Start-up's clear (in ANSI: DOOR32.SYS names the caller's emulation), then
// the ANSI detection's blank and cursor request.
#define LINE_OPENED CLEAR_BLACK " " CURSOR_REQUEST

// Telnet commands and options.
#define TN_IAC "\xff"
#define TN_DONT "\xfe"
#define TN_DO "\xfd"
#define TN_WONT "\xfc"
#define TN_WILL "\xfb"
#define TN_SB "\xfa"
#define TN_GA "\xf9"
#define TN_NOP "\xf1"
#define TN_SE "\xf0"
#define TN_ECHO "\x01"
#define TN_SGA "\x03"
#define TN_TTYPE "\x18"
#define TN_NAWS "\x1f"

using e2e::kConfigName;
using e2e::kDoorDir;
using e2e::kNodeDir;
const char kDropName[] = "door32.sys";
// A CP437 hard space (255) in the BBS's name: the goodbye is the only text
// in which the door sends that byte, doubled on a telnet line.
const char kBbsName[] = "Harbour\xffLight BBS";

// Bounds against a door that stops talking; its own pauses are 2 to 4
// seconds each.
constexpr double kScreenWait = 15;
constexpr double kExitWait = 15;

// "Thank you for using Quorvane" is 28 characters, centred at column 26;
// "Please wait while Harbour Light BBS reloads." is 44, at column 18.
const char kGoodbye[] =
    CRLF
    ESC "[2;26f"
    ESC "[1;33;40mThank you for using " ATTR_OFF
    ESC "[1;31;40mQuorvane" ATTR_OFF
    ESC "[1;33;40m" ATTR_OFF CRLF
    CRLF
    ESC "[4;18f"
    ESC "[1;36;40mPlease wait while " ATTR_OFF
    ESC "[1;35;40mHarbour\xffLight BBS" ATTR_OFF
    ESC "[1;36;40m reloads." ATTR_OFF
    ESC "[4;62f" ESC "[1;37;40m " ATTR_OFF CRLF;

// Where two long byte streams part, with some of each from there on.
std::string Difference(const std::string& a, const std::string& b) {
  size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(),
                                                             b.size()),
                            b.begin())
                  .first -
              a.begin();
  size_t from = at > 40 ? at - 40 : 0;
  return "they differ from byte " + std::to_string(at) + " (sizes " +
         std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         "):\n  \"" + Escaped(a.substr(from, 200)) + "\"\n  \"" +
         Escaped(b.substr(from, 200)) + "\"";
}

// A DOOR32.SYS run on the shared runner: the door's artwork, the
// configuration (the DOOR32.SYS's path in lower case, as the BBS writes the
// file) and a DOOR32.SYS of comm type `comm_type` naming the caller's line
// `kind` by its handle. Returns the names the door's directory then holds;
// `door32` gets the DOOR32.SYS as written.
std::vector<std::string> Prepare(e2e::DoorRun& run, int comm_type,
                                 e2e::CallerLine kind, std::string* door32) {
  std::vector<std::string> names = run.CopyArt();
  names.push_back(kConfigName);
  std::sort(names.begin(), names.end());
  run.WriteConfig({run.Path(std::string(kNodeDir) + "/" + kDropName),
                   kBbsName, "Mara", "Quillfeather"});
  int handle = run.OpenLine(kind);
  *door32 = Joined({std::to_string(comm_type), std::to_string(handle),
                    "38400", "Test BBS", "1", "Martha Quillon", "Owl", "100",
                    "60", "1", "1"});
  run.WriteFile(std::string(kNodeDir) + "/" + kDropName, *door32);
  return names;
}

std::string DropPath() { return std::string(kNodeDir) + "/" + kDropName; }

// What a caller's telnet client says first: go ahead and echo and drop
// go-ahead, and a window size offered and sent before the door has asked.
const std::string kClientOpening =
    TN_IAC TN_DO TN_ECHO TN_IAC TN_DO TN_SGA TN_IAC TN_WILL TN_NAWS
    TN_IAC TN_SB TN_NAWS "\0\x50\0\x18" TN_IAC TN_SE ""s;
const std::string kDoorGreeting = TN_IAC TN_WILL TN_ECHO TN_IAC TN_WILL TN_SGA;

// One write of the caller's: what a telnet client sends, and what a
// terminal on a serial line sends for the same keys.
struct Keys {
  std::string telnet;
  std::string serial;
};

struct Question {
  std::string text;
  double ponder;  // seconds at the menu before the first key
  const char* answer;
  std::vector<Keys> keys;
};

std::vector<Question> ThreeQuestions() {
  return {
      {"Will it rain tomorrow?", 0, "YES",
       {{"1" TN_IAC TN_NOP, "1"},
        {"Will it", "Will it"},
        // A 255 key, which the door takes as no key at all.
        {TN_IAC TN_IAC, "\xff"},
        // A command split between two writes.
        {" rain" TN_IAC, " rain"},
        {TN_NOP " tomorrow?", " tomorrow?"},
        {TN_IAC TN_DO TN_TTYPE "\r\0"s, "\r"}}},
      {"Shall I learn the flute?", 5.5, "NO",
       {{"1", "1"},
        // A window 255 columns wide, its 255 doubled in the subnegotiation
        // and split between two writes right after the first IAC of it.
        {"Shall I" TN_IAC TN_SB TN_NAWS "\0" TN_IAC ""s, "Shall I"},
        {TN_IAC "\0\x18" TN_IAC TN_SE " learn the flute?"s,
         " learn the flute?"},
        {TN_IAC TN_GA "\r\n", "\r"}}},
      // 46 characters: the input ends by itself, without ENTER.
      {"Is the harbour light going to shine all night?", 0, "YES",
       {{"1", "1"},
        {"Is the harbour light" TN_IAC TN_NOP, "Is the harbour light"},
        {" going to shine all night?", " going to shine all night?"}}},
  };
}

// What the door answers the caller's telnet commands with, in order: the
// opening's requests, then the TTYPE one among the keys.
const std::vector<std::string> kDoorCommands = {
    TN_IAC TN_WILL TN_ECHO, TN_IAC TN_WILL TN_SGA, TN_IAC TN_DONT TN_NAWS,
    TN_IAC TN_WONT TN_TTYPE};

// The caller's side of a whole visit: the line opened, three questions,
// the three-question message, the goodbye, the door's end of the line
// closed. Failures name `who`.
void PlayThreeQuestions(e2e::DoorRun& run, bool telnet,
                        const std::string& who) {
  auto expect = [&](bool came, const std::string& what) {
    if (!came) ADD_FAILURE() << who << ": no " << what;
    return came;
  };
  if (!expect(run.ReadUntil(LINE_OPENED, kScreenWait), "line opened")) return;
  if (telnet) {
    // The BBS has negotiated with the client: the door waits to be asked.
    if (!run.TelnetCommands().empty()) {
      ADD_FAILURE() << who << ": telnet commands before the client's first";
    }
    run.Send(kClientOpening);
    if (!expect(run.WaitTelnetCommands(2, kScreenWait),
                "answer to the client's opening")) {
      return;
    }
  }
  if (!expect(run.ReadUntil(e2e::ScreenSent(run, kTitle), kScreenWait),
              "title screen")) {
    return;
  }
  const std::string menu = e2e::ScreenSent(run, kMenu);
  const std::string answer_screen = e2e::ScreenSent(run, kAnswerScreen);
  for (const Question& q : ThreeQuestions()) {
    if (!expect(run.ReadUntil(menu, kScreenWait), "menu")) return;
    e2e::Pause(q.ponder);
    for (const Keys& keys : q.keys) {
      run.Send(telnet ? keys.telnet : keys.serial);
      e2e::Pause(0.05);
    }
    const std::string answer =
        ESC "[7;10f" ESC "[1;37;44m" + std::string(q.answer) + ATTR_OFF;
    if (!expect(run.ReadUntil(MenuKeyEcho('1'), kScreenWait),
                "menu key echo") ||
        !expect(run.ReadUntil(QuestionEcho(q.text), kScreenWait),
                "echo of \"" + q.text + "\"") ||
        !expect(run.ReadUntil(answer_screen, kScreenWait), "answer screen") ||
        !expect(run.ReadUntil(answer, kScreenWait),
                std::string(q.answer) + " for \"" + q.text + "\"")) {
      return;
    }
  }
  if (!expect(run.ReadUntil(kThreeQuestions, kScreenWait),
              "three-question message")) {
    return;
  }
  expect(run.WaitLineEnd(kExitWait), "end of the line");
}

// Both runs leave the three questions in the log, the DOOR32.SYS as the
// BBS wrote it, and nothing else.
void ExpectFilesOfAVisit(const e2e::DoorRun& run,
                         const std::vector<std::string>& prepared,
                         const std::string& door32, const std::string& log,
                         const std::string& who) {
  SCOPED_TRACE(who);
  std::vector<std::string> names = prepared;
  names.push_back("QORVAN.DAT");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.ListDir(kDoorDir), names);
  std::string written = run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT");
  EXPECT_EQ(written.size(), 138u);
  EXPECT_EQ(written, log);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{kDropName});
  EXPECT_EQ(Escaped(run.ReadFile(DropPath())), Escaped(door32));
}

using Door32Session = e2e::E2eTest;

// Three questions over telnet, with the client's negotiation, a 255 key,
// NOPs, a go-ahead and a subnegotiation among the keys, and ENTER as CR NUL
// and CR LF; the same game on a serial line beside it, at the same time.
TEST_F(Door32Session, TelnetCallerSeesTheSerialCallersGame) {
  e2e::DoorRun serial_run;
  std::string serial_door32;
  std::vector<std::string> serial_files = Prepare(
      serial_run, 1, e2e::CallerLine::kPtyHandle, &serial_door32);
  ASSERT_TRUE(serial_run.Start());

  e2e::DoorRun telnet_run;
  std::string telnet_door32;
  std::vector<std::string> telnet_files = Prepare(
      telnet_run, 2, e2e::CallerLine::kSocketHandle, &telnet_door32);
  telnet_run.SpeakTelnet();
  ASSERT_TRUE(telnet_run.Start());

  std::thread serial_caller(PlayThreeQuestions, std::ref(serial_run), false,
                            "serial caller");
  PlayThreeQuestions(telnet_run, true, "telnet caller");
  serial_caller.join();
  EXPECT_EQ(telnet_run.WaitExit(kExitWait), 0);
  EXPECT_EQ(serial_run.WaitExit(kExitWait), 0);

  // The door's own bytes come first; its telnet commands only answer.
  const std::string raw = telnet_run.Raw();
  EXPECT_EQ(Escaped(raw.substr(0, strlen(LINE_OPENED))), Escaped(LINE_OPENED));
  std::vector<std::string> commands;
  for (const std::string& c : telnet_run.TelnetCommands()) {
    commands.push_back(Escaped(c));
  }
  std::vector<std::string> expected_commands;
  for (const std::string& c : kDoorCommands) {
    expected_commands.push_back(Escaped(c));
  }
  EXPECT_EQ(commands, expected_commands);
  EXPECT_NE(raw.find(TN_IAC TN_IAC), std::string::npos)
      << "the hard space in the BBS's name did not come doubled";

  const std::string screen = telnet_run.Received();
  const std::string serial_screen = serial_run.Received();
  EXPECT_TRUE(screen == serial_screen)
      << "the telnet and the serial caller's screens: "
      << Difference(screen, serial_screen);
  EXPECT_EQ(Escaped(screen.substr(0, strlen(LINE_OPENED))),
            Escaped(LINE_OPENED));
  EXPECT_TRUE(
      EndsWith(screen, kThreeQuestions + std::string(CLEAR_BLACK) + kGoodbye))
      << Escaped(screen.substr(std::min(screen.size(),
                                        screen.rfind(CLEAR_BLUE))));

  std::string log;
  for (const Question& q : ThreeQuestions()) log += Record(q.text);
  ExpectFilesOfAVisit(telnet_run, telnet_files, telnet_door32, log,
                      "telnet run");
  ExpectFilesOfAVisit(serial_run, serial_files, serial_door32, log,
                      "serial run");
}

// The caller's client closes the connection at the menu: the door sees the
// carrier gone and exits 0, with the DOOR32.SYS untouched and no question
// logged.
TEST_F(Door32Session, ClosedSocketAtTheMenuEndsTheDoor) {
  e2e::DoorRun run;
  std::string door32;
  std::vector<std::string> files =
      Prepare(run, 2, e2e::CallerLine::kSocketHandle, &door32);
  run.SpeakTelnet();
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
  run.Send(kClientOpening);
  ASSERT_TRUE(run.ReadUntil(e2e::ScreenSent(run, kMenu), kScreenWait));
  ASSERT_TRUE(run.WaitTelnetCommands(3, kScreenWait));
  run.HangUp();
  EXPECT_EQ(run.WaitExit(10), 0);

  EXPECT_EQ(Escaped(run.Received()),
            Escaped(LINE_OPENED + e2e::ScreenSent(run, kTitle) +
                    e2e::ScreenSent(run, kMenu)));
  EXPECT_EQ(Escaped(run.Raw().substr(0, strlen(LINE_OPENED))),
            Escaped(LINE_OPENED));
  std::vector<std::string> commands;
  for (const std::string& c : run.TelnetCommands()) {
    commands.push_back(Escaped(c));
  }
  EXPECT_EQ(commands,
            (std::vector<std::string>{Escaped(kDoorCommands[0]),
                                      Escaped(kDoorCommands[1]),
                                      Escaped(kDoorCommands[2])}));
  files.push_back("QORVAN.DAT");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(run.ListDir(kDoorDir), files);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"), "");
  EXPECT_EQ(Escaped(run.ReadFile(DropPath())), Escaped(door32));
}

// VELMARCH_TELNET on a socket handed over as telnet. Unset or "answer":
// the door's own bytes come first and a DO of the caller's is answered;
// "negotiate" (the trial listener's): the door offers its options first;
// "raw" (a BBS that relays bytes as they are): no telnet either way, so the
// 255 in the BBS's name goes out single, and a 255 the caller sends is a
// byte like any other, which line input passes over without taking the
// next byte with it.
struct TelnetSetting {
  const char* name;
  const char* value;  // nullptr: unset
  bool telnet;        // the caller speaks telnet
  std::string first;  // what comes before the line is opened
  std::vector<std::string> commands;  // the door's, by the end
  std::string logged;                 // the question as logged
};

void PrintTo(const TelnetSetting& c, std::ostream* os) { *os << c.name; }

struct Door32TelnetSetting : e2e::E2eTest,
                             testing::WithParamInterface<TelnetSetting> {};

TEST_P(Door32TelnetSetting, DecidesWhoSpeaksFirstAndWhatA255Is) {
  const TelnetSetting& c = GetParam();
  e2e::DoorRun run;
  std::string door32;
  Prepare(run, 2, e2e::CallerLine::kSocketHandle, &door32);
  if (c.value != nullptr) run.SetEnv("VELMARCH_TELNET", c.value);
  if (c.telnet) run.SpeakTelnet();
  ASSERT_TRUE(run.Start());

  ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
  const std::string opened = c.first + LINE_OPENED;
  EXPECT_EQ(Escaped(run.Raw().substr(0, opened.size())), Escaped(opened));
  ASSERT_TRUE(run.ReadUntil(e2e::ScreenSent(run, kMenu), kScreenWait));
  run.Send(TN_IAC TN_DO TN_ECHO);
  run.Send("1");
  ASSERT_TRUE(run.ReadUntil(e2e::kPrompt, kScreenWait));
  run.Send("ab" TN_IAC "c?\r");
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(c.logged), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(e2e::kAnswerAt, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(e2e::ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + std::string(kGoodbye), kScreenWait));
  EXPECT_TRUE(run.WaitLineEnd(kExitWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);

  std::vector<std::string> commands, expected;
  for (const std::string& command : run.TelnetCommands()) {
    commands.push_back(Escaped(command));
  }
  for (const std::string& command : c.commands) {
    expected.push_back(Escaped(command));
  }
  EXPECT_EQ(commands, expected);
  const std::string raw = run.Raw();
  EXPECT_EQ(raw.find("Harbour" TN_IAC TN_IAC "Light") != std::string::npos,
            c.telnet)
      << "the hard space in the BBS's name";
  if (!c.telnet) {
    EXPECT_EQ(raw.find(TN_IAC TN_IAC), std::string::npos) << "a 255 doubled";
  }
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record(c.logged));
  EXPECT_EQ(Escaped(run.ReadFile(DropPath())), Escaped(door32));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Door32TelnetSetting,
    testing::Values(
        // A telnet caller's IAC "c" is a command, "c" and all.
        TelnetSetting{"Unset", nullptr, true, "", {TN_IAC TN_WILL TN_ECHO},
                      "ab?"},
        TelnetSetting{"Answer", "answer", true, "", {TN_IAC TN_WILL TN_ECHO},
                      "ab?"},
        // Echo offered first: the caller's DO ECHO needs no answer.
        TelnetSetting{"Negotiate", "negotiate", true, kDoorGreeting,
                      {TN_IAC TN_WILL TN_ECHO, TN_IAC TN_WILL TN_SGA}, "ab?"},
        TelnetSetting{"Raw", "raw", false, "", {}, "abc?"}),
    [](const testing::TestParamInfo<TelnetSetting>& info) {
      return std::string(info.param.name);
    });

}  // namespace
