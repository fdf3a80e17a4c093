// Load and input abuse, with the real door: a caller who floods the line
// with megabytes of bytes at the menu and in the middle of a question, eight
// nodes asking at once into the one question log, and drop files and
// configuration files that are huge, hold NUL bytes, have no line ends or
// carry numbers out of range. The door reads every byte in order and stays
// responsive and small, loses no question, and meets every bad file with its
// documented failure, exit code 0 and no hang.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

#define LINE_OPENED "\f" " " CURSOR_REQUEST
#define BACKSPACE_ECHO "\b \b"

// Bounds against a door that stops talking; its own pauses are 2 to 4 s.
constexpr double kScreenWait = 20;
constexpr double kEndWait = 20;
// How long a door may take no byte of a flood before the test gives up on
// it: longer than any pause of the game.
constexpr double kFloodStall = 60;
// A flood's last bytes and their echoes may still be on their way.
constexpr double kAfterFloodWait = 60;

constexpr size_t kMiB = 1 << 20;
constexpr size_t kFloodSize = 4 * kMiB;
// The door reads a drop file's or the configuration's longer lines as their
// first this many bytes.
constexpr size_t kLongestLine = kMiB;
// The door reads its line through a 4 KiB buffer and echoes key by key:
// its peak resident size does not grow with what a caller sends. The bound
// is generous, a check of boundedness and not a goal.
constexpr long kPeakMemoryBoundKib = 32 * 1024;
// A sanitized door's resident size is mostly the sanitizer's shadow memory
// and quarantine: the bound is checked on the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckMemoryBound = false;
#else
constexpr bool kCheckMemoryBound = true;
#endif

constexpr int kRecordLength = 46;

// The caller's flow control, taken by the line discipline of the door's
// terminal and never read by the door. A flood holds neither: an XOFF stops
// the door's output, and while the door cannot send it does not read; with
// its buffer full and the terminal's too, the XON behind the XOFF never gets
// in, and the door waits until the caller hangs up (the hang-up tests hold
// the door's output with an XOFF on a quiet line).
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;

bool IsAnswer(const std::string& text) {
  return text == "YES" || text == "NO" || text == "MAYBE" || text == "Maybe";
}

// The peak resident size of a running process (VmHWM of
// /proc/<pid>/status) in KiB; -1 when it cannot be read.
long PeakResidentKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Waits until the question log holds `size` bytes (it is written right after
// the answer is shown).
void AwaitLogSize(const DoorRun& run, size_t size) {
  const std::string log = std::string(kDoorDir) + "/QORVAN.DAT";
  for (int i = 0; i < 200 && run.ReadFile(log).size() < size; ++i) Pause(0.05);
}

// The row the door tracks after showing a screen file: its line count (the
// door's text-file rules: LF ends a line, a Ctrl-Z ends the file, a last line
// without a line end counts), kept to the 23 rows of the session's window.
int RowAfterScreen(const DoorRun& run, const std::string& name) {
  std::string data = run.ReadFile(std::string(kDoorDir) + "/" + name);
  data = data.substr(0, data.find('\x1a'));
  int lines = static_cast<int>(std::count(data.begin(), data.end(), '\n'));
  if (!data.empty() && data.back() != '\n') ++lines;
  return std::min(std::max(lines, 1), 23);
}

// Seeded pseudo-random bytes, drawn from the values `allowed` lets through:
// the same flood on every run and every standard library (the raw output of
// mt19937 is fixed by the standard, its distributions are not).
std::string RandomBytes(size_t size, uint32_t seed,
                        bool (*allowed)(unsigned char)) {
  std::mt19937 rng(seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    uint32_t r = rng();
    for (int i = 0; i < 4 && bytes.size() < size; ++i, r >>= 8) {
      unsigned char c = static_cast<unsigned char>(r & 0xff);
      if (allowed(c)) bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

bool IsFlowControl(unsigned char c) { return c == kXon || c == kXoff; }

// Every byte but the caller's flow control.
bool AnyKey(unsigned char c) { return !IsFlowControl(c); }

// Every byte that is not a choice of the menu ("1" asks, "2" leaves).
bool NoChoice(unsigned char c) { return AnyKey(c) && c != '1' && c != '2'; }

// The bytes line input takes no notice of while a question is typed: the
// controls but BACKSPACE and ENTER, and every byte above 127 (what a caller
// can type into a question is 32 to 127).
bool Unheeded(unsigned char c) {
  return AnyKey(c) && ((c < 32 && c != '\b' && c != '\r') || c > 127);
}

// Keys a caller's terminal sends, named: cursor and function keys as ANSI
// sequences, a telnet negotiation, an 8-bit CSI, NUL (the DOS extended-key
// prefix), BREAK-like controls. None holds a menu choice.
const std::string kTerminalKeys =
    std::string(ESC "[A" ESC "[B" ESC "[C" ESC "[D"  // arrows
                ESC "OP" ESC "OQ" ESC "[H" ESC "[F"  // F1, F2, Home, End
                ESC ESC ESC                          // a lone ESC, thrice
                "\xff\xfb\x01\xff\xfd\x18"           // WILL ECHO, DO TTYPE
                "\x9b" "A"                           // 8-bit CSI, Up
                "\x03\x04\x1a\x1c\x7f"               // ^C ^D ^Z ^\\ DEL
                "\r\r\n\t\a\b\b") +                  // ENTER LF TAB BEL BS
    std::string(1, '\0') + "H" + std::string(1, '\0') + "\xff";

// The same for the middle of a question: only bytes line input passes over.
const std::string kUnheededKeys =
    std::string(ESC ESC "\x9b\xff\xfd\x18\x03\x04\x1a\x1c\t\n\a\x80\xfe") +
    std::string(1, '\0') + std::string(1, '\0') + "\xff";

// The keys line input takes from the caller's bytes: an escape sequence,
// ESC "[" with parameters (32 to 63) and a final byte (64 to 126) or ESC
// "O" and one byte (32 to 126), is one key that it passes over, and drops
// here; one that grows past 32 bytes ends there. A byte that cannot stand
// in a sequence ends it unfinished and is a key of its own; an ESC that no
// "[" or "O" follows stays.
std::string KeysRead(const std::string& bytes) {
  auto in_sequence = [](unsigned char c) { return c >= 32 && c <= 126; };
  std::string keys;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size() ||
        (bytes[i + 1] != '[' && bytes[i + 1] != 'O')) {
      keys += bytes[i++];
      continue;
    }
    if (bytes[i + 1] == 'O') {
      i += 2;
      if (i < bytes.size() && in_sequence(bytes[i])) ++i;
      continue;
    }
    size_t length = 2;
    for (i += 2; length < 32 && i < bytes.size(); ++length) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (!in_sequence(c)) break;
      ++i;
      if (c >= 64) break;
    }
  }
  return keys;
}

// What the door sends back for keys typed at the menu, from the tracked row
// `*row` on (which it advances): a printable ASCII key (32 to 126) is echoed
// blue on blue at the start of its row and the line ends; ENTER ends the
// line alone; every other byte gives nothing (DEL is a BACKSPACE on the
// empty line). Past row 23 a line end comes
// twice, so that the caller's screen scrolls.
std::string MenuEchoes(const std::string& keys, int* row) {
  std::string echoes;
  for (char ch : keys) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      echoes += CRLF;
    } else if (c >= 32 && c <= 126) {
      echoes += ESC "[" + std::to_string(*row) + ";1f" + MenuKeyEcho(ch);
    } else {
      continue;
    }
    if (++*row > 23) {
      echoes += CRLF;
      *row = 23;
    }
  }
  return echoes;
}

// A visit as the door's rules make it of the caller's keys: at the menu "1"
// asks and "2" leaves, every other key is passed over; a question ends with
// ENTER or its 46th character, BACKSPACE (or DEL) takes back a character,
// bytes outside 32 to 126 are passed over; after the third question the visit
// ends. Bytes that arrive during the door's pauses wait for it.
struct Visit {
  std::vector<std::string> questions;
  bool left_at_menu = false;  // "2", else the three questions were asked
  size_t keys_read = 0;       // up to the key that ended the visit
  bool ended = false;
};

Visit VisitOf(const std::string& keys) {
  Visit visit;
  bool asking = false;
  std::string question;
  for (size_t i = 0; i < keys.size() && !visit.ended; ++i) {
    unsigned char c = static_cast<unsigned char>(keys[i]);
    visit.keys_read = i + 1;
    if (!asking) {
      if (c == '1') {
        asking = true;
        question.clear();
      } else if (c == '2') {
        visit.left_at_menu = visit.ended = true;
      }
      continue;
    }
    bool done = false;
    if (c == '\b' || c == 0x7f) {  // DEL is a Linux terminal's BACKSPACE
      if (!question.empty()) question.pop_back();
    } else if (c == '\r') {
      done = true;
    } else if (c >= 32 && c <= 126) {
      question += static_cast<char>(c);
      done = question.size() == kRecordLength;
    }
    if (!done) continue;
    visit.questions.push_back(question);
    asking = false;
    if (visit.questions.size() == 3) visit.ended = true;
  }
  return visit;
}

// Where two strings first differ, for failure messages about megabytes.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t at = std::mismatch(got.begin(),
                            got.begin() + std::min(got.size(), want.size()),
                            want.begin())
                  .first -
              got.begin();
  size_t from = at > 60 ? at - 60 : 0;
  return "got " + std::to_string(got.size()) + " bytes, expected " +
         std::to_string(want.size()) + "; they part at byte " +
         std::to_string(at) + ": got \"" + Escaped(got.substr(from, 160)) +
         "\", expected \"" + Escaped(want.substr(from, 160)) + "\"";
}

void ReportPeak(const char* what, long peak_kib) {
  std::cout << "Peak memory under the flood (" << what << "): " << peak_kib
            << " KiB (" << peak_kib / 1024.0 << " MiB), bound "
            << kPeakMemoryBoundKib << " KiB" << std::endl;
  testing::Test::RecordProperty("peak_resident_kib",
                                std::to_string(peak_kib));
}

struct LoadFloodTest : E2eTest {
  // Starts a caller's visit and waits for the menu.
  void StartAtMenu(DoorRun& run) {
    run.CopyArt();
    run.WriteConfig();
    run.WriteDoorSys(DoorRun::SampleDoorSys());
    start_minute_ = MinuteOfDay();
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  }

  // After the answer: the record in the log and the menu again.
  void ExpectAnswered(DoorRun& run, size_t records) {
    ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait));
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
    ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait));
    std::string answer;
    ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait, &answer));
    EXPECT_TRUE(IsAnswer(answer)) << Escaped(answer);
    AwaitLogSize(run, records * kRecordLength);
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  }

  // The caller leaves with "2": the goodbye, exit code 0, the drop file
  // written back whole, the log holding exactly `records`, no error log.
  // Returns the door's peak resident size in KiB, read just before the "2".
  long ExpectLeaves(DoorRun& run, const std::string& records) {
    long peak_kib = PeakResidentKib(run.Pid());
    run.Send("2");
    EXPECT_TRUE(run.ReadUntil(
        MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
    EXPECT_EQ(run.WaitExit(kEndWait), 0);
    int minutes = (MinuteOfDay() - start_minute_ + 1440) % 1440;
    ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
    EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), records);
    EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
    return peak_kib;
  }

  int start_minute_ = 0;
};

// Four megabytes at the menu, every byte but the two choices: each printable
// key is echoed as the wrong choice it is, ENTER ends an empty line, the rest
// (escape sequences whole) is passed over, and no byte is lost or read
// twice. Then the caller asks a
// question, has it answered and logged, and leaves.
TEST_F(LoadFloodTest, MenuReadsMegabytesOfWrongChoicesAndStillPlays) {
  DoorRun run;
  StartAtMenu(run);
  if (HasFatalFailure()) return;
  const size_t flood_from = run.ReceivedSize();
  const std::string flood =
      kTerminalKeys +
      RandomBytes(kFloodSize - kTerminalKeys.size(), 20260314, NoChoice);
  ASSERT_EQ(flood.size(), kFloodSize);
  ASSERT_EQ(run.SendWhileRunning(flood, kFloodStall), flood.size())
      << "the door stopped reading";

  const std::string question = "Are you still listening?";
  run.Send("1" + question + "\r");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1'), kAfterFloodWait));
  ASSERT_TRUE(run.ReadUntil(kPrompt + TypedEcho(question) + CRLF, kScreenWait));

  // Every key of the flood, in order, then the "1".
  int row = RowAfterScreen(run, kMenu);
  std::string expected = MenuEchoes(KeysRead(flood), &row);
  expected += ESC "[" + std::to_string(row) + ";1f" + MenuKeyEcho('1');
  std::string received = run.Received().substr(flood_from);
  received = received.substr(0, received.find(MenuKeyEcho('1')) +
                                    MenuKeyEcho('1').size());
  EXPECT_TRUE(received == expected) << FirstDifference(received, expected);

  ExpectAnswered(run, 1);
  if (HasFatalFailure()) return;
  long peak_kib = ExpectLeaves(run, Record(question));

  ASSERT_GT(peak_kib, 0) << "no VmHWM for the door";
  ReportPeak("4 MiB at the menu", peak_kib);
  if (kCheckMemoryBound) {
    EXPECT_LT(peak_kib, kPeakMemoryBoundKib);
  }
}

// Four megabytes in the middle of a question, every byte line input passes
// over: the question comes out as typed around them. The flood goes in
// pieces, each followed by a key and BACKSPACE, whose echo shows how far the
// door has read (and keeps the caller from counting as idle, which would
// have the door refresh the line and drop what it holds).
TEST_F(LoadFloodTest, QuestionKeepsItsKeysThroughMegabytesOfNoise) {
  DoorRun run;
  StartAtMenu(run);
  if (HasFatalFailure()) return;
  const std::string question = "Will the noise ever stop?";
  const std::string half = question.substr(0, question.size() / 2);
  run.Send("1" + half);
  ASSERT_TRUE(
      run.ReadUntil(MenuKeyEcho('1') + kPrompt + TypedEcho(half), kScreenWait));

  const std::string flood =
      kUnheededKeys +
      RandomBytes(kFloodSize - kUnheededKeys.size(), 20260315, Unheeded);
  ASSERT_EQ(flood.size(), kFloodSize);
  constexpr size_t kPieces = 16;
  const size_t piece = flood.size() / kPieces;
  // The key and its take-back, at the column after the half typed.
  const std::string probe_echo =
      TypedEcho(half + "?", half.size()) + BACKSPACE_ECHO;
  for (size_t i = 0; i < kPieces; ++i) {
    SCOPED_TRACE("piece " + std::to_string(i + 1));
    ASSERT_EQ(run.SendWhileRunning(flood.substr(i * piece, piece), kFloodStall),
              piece)
        << "the door stopped reading";
    run.Send("?\b");
    std::string skipped;
    ASSERT_TRUE(run.ReadUntil(probe_echo, kAfterFloodWait, &skipped));
    // The noise itself gets no answer.
    EXPECT_EQ(Escaped(skipped), "");
  }
  run.Send(question.substr(half.size()) + "\r");
  std::string skipped;
  ASSERT_TRUE(run.ReadUntil(TypedEcho(question, half.size()) + CRLF,
                            kScreenWait, &skipped));
  EXPECT_EQ(Escaped(skipped), "");
  ExpectAnswered(run, 1);
  if (HasFatalFailure()) return;
  long peak_kib = ExpectLeaves(run, Record(question));

  ASSERT_GT(peak_kib, 0) << "no VmHWM for the door";
  ReportPeak("4 MiB in a question", peak_kib);
  if (kCheckMemoryBound) {
    EXPECT_LT(peak_kib, kPeakMemoryBoundKib);
  }
}

// Four megabytes of any bytes at the menu: the door takes them as the
// caller's keys, choices and questions among them, and the visit goes as its
// rules make it of those keys, to the end, while the caller keeps sending.
// The log holds the questions the keys made, the caller gets the goodbye, and
// the BBS its drop file. Each seed was picked for the visit it makes.
struct ArbitraryFloodCase {
  const char* name;
  uint32_t seed;
};

void PrintTo(const ArbitraryFloodCase& c, std::ostream* os) { *os << c.name; }

class ArbitraryFloodTest
    : public LoadFloodTest,
      public testing::WithParamInterface<ArbitraryFloodCase> {};

TEST_P(ArbitraryFloodTest, BytesAreReadAsKeysAndTheVisitEndsProperly) {
  const std::string flood = RandomBytes(kFloodSize, GetParam().seed, AnyKey);
  const Visit visit = VisitOf(KeysRead(flood));
  ASSERT_TRUE(visit.ended);
  std::string lengths;
  for (const std::string& q : visit.questions) {
    lengths += (lengths.empty() ? "" : ", ") + std::to_string(q.size());
  }
  std::cout << "The flood makes a visit of " << visit.questions.size()
            << " question(s) (" << lengths << " characters), ended by "
            << (visit.left_at_menu ? "choice 2" : "the third question")
            << " at byte " << visit.keys_read << std::endl;

  DoorRun run;
  StartAtMenu(run);
  if (HasFatalFailure()) return;
  size_t sent = run.SendWhileRunning(flood, kFloodStall);
  EXPECT_GE(sent, visit.keys_read);
  EXPECT_LT(sent, flood.size()) << "the door read the whole flood";
  EXPECT_EQ(run.WaitExit(kEndWait), 0);
  int minutes = (MinuteOfDay() - start_minute_ + 1440) % 1440;

  std::string records;
  for (const std::string& q : visit.questions) records += Record(q);
  std::string log = run.ReadFile("door/QORVAN.DAT");
  EXPECT_TRUE(log == records) << FirstDifference(log, records);
  std::string received = run.Received();
  std::string ending = std::string(CLEAR_BLACK) + AnsiGoodbye();
  if (!visit.left_at_menu) ending = kThreeQuestions + ending;
  EXPECT_TRUE(received.size() >= ending.size() &&
              received.compare(received.size() - ending.size(), ending.size(),
                               ending) == 0)
      << Escaped(received.substr(received.size() -
                                 std::min<size_t>(received.size(), 400)));
  ExpectDropFileWrittenBack(run, SampleWrittenBack(), 60 - minutes, 60);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{"DOOR.SYS"});
  EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
}

const ArbitraryFloodCase kArbitraryFloods[] = {
    // Questions of 7 and 23 characters ended by ENTER, one of 46 that ends
    // by itself, then the three-question message.
    {"ThreeQuestionsFromTheFlood", 20260319},
    // A question of 35 characters ended by ENTER, one of 46, then a "2" at
    // the menu.
    {"TwoQuestionsThenChoiceTwo", 20260353},
};

INSTANTIATE_TEST_SUITE_P(
    LoadArbitraryFlood, ArbitraryFloodTest, testing::ValuesIn(kArbitraryFloods),
    [](const testing::TestParamInfo<ArbitraryFloodCase>& info) {
      return std::string(info.param.name);
    });

// Until every node still playing has come to the same round (or `seconds`
// have passed: a node that fails goes on alone rather than hold the others).
class Rendezvous {
 public:
  explicit Rendezvous(int parties) : parties_(parties) {}
  void Reach(int round, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++reached_[round];
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return reached_[round] >= parties_; });
  }
  // A node that stops playing.
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --parties_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, int> reached_;
  int parties_;
};

constexpr int kNodes = 8;
constexpr int kQuestionsPerVisit = 3;

std::string NodeQuestion(int node, int q) {
  static const char* const kAsks[] = {
      "will the tide turn tonight?",
      "shall I mend the old net?",
      "is the lighthouse keeper in?",
  };
  return "Node " + std::to_string(node) + ": " + kAsks[q];
}

// One node's visit: three questions, each typed when every node has its
// menu up, so that the doors append to the log at the same moments.
void PlayNode(DoorRun& run, int node, Rendezvous& rendezvous) {
  ASSERT_TRUE(run.ReadUntil(LINE_OPENED, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  for (int q = 0; q < kQuestionsPerVisit; ++q) {
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    rendezvous.Reach(q, 60);
    const std::string question = NodeQuestion(node, q);
    run.Send("1" + question + "\r");
    ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('1') + kPrompt +
                                  TypedEcho(question) + CRLF,
                              kScreenWait));
    ASSERT_TRUE(run.ReadUntil(kThinking, kScreenWait));
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kAnswerScreen), kScreenWait));
    ASSERT_TRUE(run.ReadUntil(kAnswerAt, kScreenWait));
    std::string answer;
    ASSERT_TRUE(run.ReadUntil(ATTR_OFF, kScreenWait, &answer));
    EXPECT_TRUE(IsAnswer(answer)) << "node " << node << ": " << answer;
  }
  ASSERT_TRUE(run.ReadUntil(kThreeQuestions, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
}

struct LoadNodesTest : E2eTest {};

// Eight doors on eight nodes of one BBS, in one door directory, each asking
// three questions at the same moments: the log ends up with every question
// exactly once, each a whole record, none lost, torn or doubled, and every
// node gets its own drop file back.
TEST_F(LoadNodesTest, EightNodesAskingAtOnceLoseNoRecord) {
  DoorRun host;
  host.CopyArt();
  std::vector<std::unique_ptr<DoorRun>> extra;
  std::vector<DoorRun*> runs = {&host};
  for (int node = 2; node <= kNodes; ++node) {
    extra.push_back(std::make_unique<DoorRun>(
        host, "node" + std::to_string(node),
        "qrv" + std::to_string(node) + ".cfg"));
    runs.push_back(extra.back().get());
  }
  std::vector<std::vector<std::string>> drop_files;
  for (int node = 1; node <= kNodes; ++node) {
    DoorRun& run = *runs[node - 1];
    std::vector<std::string> lines = DoorRun::SampleDoorSys();
    lines[3] = std::to_string(node);  // line 4, the node
    run.WriteConfig();
    run.WriteDoorSys(lines);
    lines[16] = "03-14-26";  // as written back
    drop_files.push_back(lines);
  }
  int start_minute = MinuteOfDay();
  for (DoorRun* run : runs) ASSERT_TRUE(run->Start());

  Rendezvous rendezvous(kNodes);
  std::vector<int> exit_codes(kNodes, -1);
  std::vector<std::thread> players;
  for (int node = 1; node <= kNodes; ++node) {
    players.emplace_back([&, node] {
      DoorRun& run = *runs[node - 1];
      PlayNode(run, node, rendezvous);
      rendezvous.Leave();
      exit_codes[node - 1] = run.WaitExit(kEndWait);
    });
  }
  for (std::thread& player : players) player.join();
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;

  std::map<std::string, int> asked;
  for (int node = 1; node <= kNodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    EXPECT_EQ(exit_codes[node - 1], 0);
    ExpectDropFileWrittenBack(*runs[node - 1], drop_files[node - 1],
                              60 - minutes, 60);
    for (int q = 0; q < kQuestionsPerVisit; ++q) {
      asked[Record(NodeQuestion(node, q))] = 0;
    }
  }
  EXPECT_FALSE(host.HasFile("door/VLMRCH.ERR"));

  const std::string log = host.ReadFile("door/QORVAN.DAT");
  EXPECT_EQ(log.size(), size_t{kNodes * kQuestionsPerVisit * kRecordLength});
  int foreign = 0;
  for (size_t at = 0; at < log.size(); at += kRecordLength) {
    std::string record = log.substr(at, kRecordLength);
    auto found = asked.find(record);
    if (found == asked.end()) {
      ++foreign;
      ADD_FAILURE() << "record " << at / kRecordLength + 1
                    << " is none of the questions: \"" << Escaped(record)
                    << "\"";
    } else {
      ++found->second;
    }
  }
  int lost = 0;
  for (const auto& [record, times] : asked) {
    if (times == 0) ++lost;
    EXPECT_EQ(times, 1) << "\"" << Escaped(record) << "\"";
  }
  std::cout << "nodes " << kNodes << ", questions " << asked.size()
            << ", records " << log.size() / kRecordLength << ", records lost "
            << lost << ", torn or foreign " << foreign << std::endl;
  RecordProperty("records_lost", lost);
  EXPECT_EQ(lost, 0);
}

// What a bad file brings about.
enum class Outcome {
  // The error handler: one line in VLMRCH.ERR, nothing sent to the caller
  // (the line is not open yet), the drop file left as it was.
  kErrorLogged,
  // The dispatch's configuration error, on the sysop's screen only: no log,
  // nothing to the caller, the drop file left as it was.
  kConfigurationError,
  // The file is taken as it is: a visit, and the drop file written back.
  kVisit,
};

// Stands in a case's configuration file for the directory that holds the
// door's directory and the node's.
const char kRootHere[] = "@ROOT@";

struct BadFileCase {
  const char* name;
  // The configuration file; empty: the usual one, naming the node's
  // DOOR.SYS.
  std::string config;
  std::string door_sys;  // the bytes of the node's DOOR.SYS
  Outcome outcome;
  int code = 0;      // kErrorLogged: the failure's code
  int location = 0;  // and its location number
  // kVisit: the DOOR.SYS lines written back (line 19 is the time left).
  std::vector<std::string> written_back = {};
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// DOOR.SYS lines with some of them, numbered from 1, replaced.
std::vector<std::string> Replaced(std::vector<std::string> lines,
                                  const std::map<int, std::string>& values) {
  for (const auto& [line, value] : values) lines[line - 1] = value;
  return lines;
}

// The sample DOOR.SYS as the BBS leaves it, with lines replaced.
std::string DoorSysWith(const std::map<int, std::string>& values) {
  return Joined(Replaced(DoorRun::SampleDoorSys(), values), CRLF);
}

// The sample DOOR.SYS as the door writes it back, with lines replaced.
std::vector<std::string> WrittenBackWith(
    const std::map<int, std::string>& values) {
  return Replaced(SampleWrittenBack(), values);
}

std::string UsualDropPath() {
  return std::string(kRootHere) + "/" + kNodeDir + "/DOOR.SYS";
}

// The usual configuration file but for its first line, the drop file's
// path.
std::string ConfigWithPath(const std::string& path) {
  return Joined({path, kBbsName, "Mara", "Quillfeather"}, CRLF);
}

std::string Nul() { return std::string(1, '\0'); }

std::vector<BadFileCase> BadFileCases() {
  const std::string sample = Joined(DoorRun::SampleDoorSys(), CRLF);
  const std::string usual_path = UsualDropPath();
  const std::string megabyte(kMiB, 'A');
  std::string long_name;
  while (long_name.size() < kMiB) long_name += "Ada Ferrow ";
  long_name.pop_back();  // the last blank
  const std::string blanks(kMiB / 2, ' ');
  std::string deep_path = "/";
  while (deep_path.size() < kMiB) deep_path += "X/";
  deep_path += "DOOR.SYS";
  const std::string text_with_nul = "Mill" + Nul() + "brook, OR";
  const std::string comment_with_nul = Nul() + "Likes oracles" + Nul();

  return {
      // DOOR.SYS is read as 52 lines; fewer are a read past the end:
      // "Input Past End".
      {"DoorSysWithoutLineEnds", "", Joined(DoorRun::SampleDoorSys(), ""),
       Outcome::kErrorLogged, 62, 30},
      {"DoorSysWithCarriageReturnsOnly", "",
       Joined(DoorRun::SampleDoorSys(), "\r"), Outcome::kErrorLogged, 62, 30},
      {"DoorSysOfOneMegabyteLine", "", megabyte, Outcome::kErrorLogged, 62,
       30},
      {"DoorSysOfNulBytes", "", std::string(64 * 1024, '\0'),
       Outcome::kErrorLogged, 62, 30},
      {"DoorSysCutShortByCtrlZ", "", DoorSysWith({{30, "\x1a" "0"}}),
       Outcome::kErrorLogged, 62, 30},
      {"EmptyDoorSys", "", "", Outcome::kErrorLogged, 62, 30},
      // Numbers that do not fit their field: "Overflow".
      {"SecurityLevelBeyondLong", "", DoorSysWith({{15, "2147483648"}}),
       Outcome::kErrorLogged, 6, 30},
      {"MinutesLeftBeyondInt", "", DoorSysWith({{19, "32768"}}),
       Outcome::kErrorLogged, 6, 30},
      {"TimesOnBelowInt", "", DoorSysWith({{16, "-32769"}}),
       Outcome::kErrorLogged, 6, 30},
      {"NodeRoundedHalfToEvenBeyondInt", "", DoorSysWith({{4, "32767.5"}}),
       Outcome::kErrorLogged, 6, 30},
      {"SecurityLevelOfAMegabyteOfDigits", "",
       DoorSysWith({{15, std::string(kMiB, '9')}}), Outcome::kErrorLogged, 6,
       30},
      {"DownloadsBeyondDouble", "", DoorSysWith({{29, "1E999"}}),
       Outcome::kErrorLogged, 6, 30},
      // The configuration file needs four lines: "Input Past End".
      {"ConfigurationWithoutLineEnds",
       Joined({usual_path, kBbsName, "Mara", "Quillfeather"}, ""), sample,
       Outcome::kErrorLogged, 62, 10},
      {"ConfigurationOfThreeLines",
       Joined({usual_path, kBbsName, "Mara"}, CRLF), sample,
       Outcome::kErrorLogged, 62, 10},
      {"ConfigurationOfOneMegabyteLine", megabyte, sample,
       Outcome::kErrorLogged, 62, 10},
      // A GTUSER.BBS session's port, line 5: "Overflow".
      {"GtUserPortBeyondInt",
       Joined({std::string(kRootHere) + "/node1/GTUSER.BBS", kBbsName, "Mara",
               "Quillfeather", "40000", "1"},
              CRLF),
       sample, Outcome::kErrorLogged, 6, 10},
      // A drop-file path that names no file: "Error reading System File!!"
      // on the sysop's screen, then "File not found". The system would read
      // a path only up to a NUL byte, and so a file other than the one
      // named: a path holding one names none.
      {"DropPathWithNulInsideAName",
       ConfigWithPath(std::string(kRootHere) + "/no" + Nul() + "de1/DOOR.SYS"),
       sample, Outcome::kErrorLogged, 53, 30},
      {"DropPathWithNulAfterTheNodeDirectory",
       ConfigWithPath(std::string(kRootHere) + "/node1" + Nul() + "/DOOR.SYS"),
       sample, Outcome::kErrorLogged, 53, 30},
      {"DropPathWithNulBeforeASecondName",
       ConfigWithPath(usual_path + Nul() + "/DOOR.SYS"), sample,
       Outcome::kErrorLogged, 53, 30},
      // A path that ends in no drop file's name: the configuration error.
      {"DropPathEndingInNul", ConfigWithPath(usual_path + Nul()), sample,
       Outcome::kConfigurationError},
      // A path of a megabyte is cut to the longest line: what is left names
      // no drop file's kind.
      {"DropPathOfAMegabyte", ConfigWithPath(deep_path), sample,
       Outcome::kConfigurationError},
      {"ConfigurationOfNothingButLineEnds", Joined({"", "", "", ""}, CRLF),
       sample, Outcome::kConfigurationError},
      {"ConfigurationOfNulLines", Joined({Nul(), Nul(), Nul(), Nul()}, CRLF),
       sample, Outcome::kConfigurationError},
      // NUL bytes and numbers at the edge of their range are values like
      // any other: carried through the visit and written back. A huge line
      // is its first kLongestLine bytes.
      {"UserNameOfAMegabyteIsCarried", "", DoorSysWith({{10, long_name}}),
       Outcome::kVisit, 0, 0,
       WrittenBackWith({{10, long_name.substr(0, kLongestLine)}})},
      {"NulBytesInTextsAreCarried", "",
       DoorSysWith({{11, text_with_nul}, {50, comment_with_nul}}),
       Outcome::kVisit, 0, 0,
       WrittenBackWith({{11, text_with_nul}, {50, comment_with_nul}})},
      {"NumberInAMegabyteOfBlanks", "",
       DoorSysWith({{15, blanks + "110" + blanks}}), Outcome::kVisit, 0, 0,
       SampleWrittenBack()},
      {"NumbersAtTheEdgeOfTheirRange", "",
       DoorSysWith({{15, "2147483647"},    // security level, long
                    {16, "32766.5"},       // times on, int: rounds to even
                    {28, "-2147483648"},   // uploads, long
                    {46, "32767"}}),       // daily file limit, int
       Outcome::kVisit, 0, 0,
       WrittenBackWith({{15, "2147483647"},
                        {16, "32766"},
                        {28, "-2147483648"},
                        {46, "32767"}})},
      {"SysopNameOfAMegabyte",
       Joined({usual_path, kBbsName, long_name, "Quillfeather"}, CRLF),
       sample, Outcome::kVisit, 0, 0, SampleWrittenBack()},
  };
}

// "Velmarch: ERROR #  62  in Line 30  ON mm-dd-yyyy AT hh:mm:ss", as the
// error handler writes it, with its line end.
std::regex ErrorLogLinePattern(int code, int location) {
  auto numbered = [](int n) {
    return (n < 0 ? "-" + std::to_string(-n) : " " + std::to_string(n)) + " ";
  };
  return std::regex("Velmarch: ERROR # " + numbered(code) + " in Line" +
                    numbered(location) +
                    " ON (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4} "
                    "AT ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n");
}

class BadFileTest : public E2eTest,
                    public testing::WithParamInterface<BadFileCase> {};

// A bad drop file or configuration file: the door gives the failure the
// code documents for it, or takes the file when its values are only
// unusual, and in every case ends within seconds with exit code 0, leaving
// nothing running and no stray file.
TEST_P(BadFileTest, DoorGivesItsDocumentedAnswerAndExits) {
  const BadFileCase& c = GetParam();
  DoorRun run;
  std::vector<std::string> door_files = run.CopyArt();
  door_files.push_back(kConfigName);
  std::string config =
      c.config.empty() ? ConfigWithPath(UsualDropPath()) : c.config;
  for (size_t at = config.find(kRootHere); at != std::string::npos;
       at = config.find(kRootHere, at)) {
    config.replace(at, strlen(kRootHere), run.Path(""));
  }
  run.WriteFile(std::string(kDoorDir) + "/" + kConfigName, config);
  run.WriteFile(std::string(kNodeDir) + "/DOOR.SYS", c.door_sys);
  int start_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  pid_t door = run.Pid();

  if (c.outcome == Outcome::kVisit) {
    ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
    run.Send("2");
    ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye(),
                              kScreenWait));
  }
  EXPECT_EQ(run.WaitExit(kEndWait), 0);
  int minutes = (MinuteOfDay() - start_minute + 1440) % 1440;
  EXPECT_EQ(SessionProcesses(door), std::vector<pid_t>{});
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{"DOOR.SYS"});

  switch (c.outcome) {
    case Outcome::kErrorLogged: {
      std::string log = run.ReadFile("door/VLMRCH.ERR");
      EXPECT_TRUE(
          std::regex_match(log, ErrorLogLinePattern(c.code, c.location)))
          << Escaped(log) << " for code " << c.code << " at " << c.location;
      door_files.push_back("VLMRCH.ERR");
      break;
    }
    case Outcome::kConfigurationError:
      EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
      break;
    case Outcome::kVisit:
      EXPECT_FALSE(run.HasFile("door/VLMRCH.ERR"));
      ExpectDropFileWrittenBack(run, c.written_back, 60 - minutes, 60);
      EXPECT_EQ(run.ReadFile("door/QORVAN.DAT"), "");
      door_files.push_back("QORVAN.DAT");
      break;
  }
  if (c.outcome != Outcome::kVisit) {
    // Nothing reaches the caller before the line is opened.
    EXPECT_EQ(Escaped(run.Received()), "");
    std::string left = run.ReadFile(std::string(kNodeDir) + "/DOOR.SYS");
    EXPECT_TRUE(left == c.door_sys) << "the drop file was changed";
  }
  std::sort(door_files.begin(), door_files.end());
  EXPECT_EQ(run.ListDir(kDoorDir), door_files);
}

INSTANTIATE_TEST_SUITE_P(
    LoadBadFiles, BadFileTest, testing::ValuesIn(BadFileCases()),
    [](const testing::TestParamInfo<BadFileCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace e2e
