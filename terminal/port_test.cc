#include "terminal/port.h"

#include <string>
#include <utility>
#include <vector>

#include "base/session_record.h"
#include "terminal/charset.h"
#include "testing/door_test.h"
#include "testing/fake_session.h"

namespace {

struct PortKeysTest : DoorTest {
  PortKeysTest() { StartFakeRemoteSession(fake); }
  // Nothing a test leaves held back reaches the next one.
  ~PortKeysTest() override { PortFlushInput(); }

  // Queues `now` as typed and each (seconds, bytes) of `later` to arrive
  // that long after the start, then reads keys with PortReadKey for as long
  // as one waits or more is to come. Each read gives one entry: 0 for an
  // escape sequence (or nothing).
  std::vector<int> KeysOf(const std::string &now,
                          std::vector<std::pair<double, std::string>> later) {
    fake.line.Type(now);
    double start = fake.clock.Monotonic();
    fake.clock.on_sleep = [&, start] {
      while (!later.empty() &&
             fake.clock.Monotonic() - start >= later.front().first) {
        fake.line.Type(later.front().second);
        later.erase(later.begin());
      }
    };
    std::vector<int> keys;
    for (;;) {
      if (PortCharReady() == 0) {
        if (later.empty()) break;
        fake.clock.Sleep(0.01);
        continue;
      }
      keys.push_back(PortReadKey());
    }
    fake.clock.on_sleep = nullptr;
    return keys;
  }
};

std::string Show(const std::vector<int> &keys) {
  std::string out;
  for (int k : keys) out += std::to_string(k) + " ";
  return out;
}

// What the caller's terminal sends for its keys, all at once.
TEST_F(PortKeysTest, EscapeSequenceIsOneKeyReadAsNothing) {
  const int kEsc = 27;
  struct Case {
    const char *name;
    std::string typed;
    std::vector<int> keys;
  } cases[] = {
      {"F10", "\x1b[21~", {0}},
      {"Insert", "\x1b[2~", {0}},
      {"F5 then 1", "\x1b[15~1", {0, '1'}},
      {"Home", "\x1b[H", {0}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0, 0, 0}},
      {"application arrows", "\x1bOA\x1bOD", {0, 0}},
      {"F1 as SS3", "\x1bOP", {0}},
      {"Ctrl-Right", "\x1b[1;5C", {0}},
      {"private parameters", "\x1b[?1;2c", {0}},
      {"cursor report", "\x1b[24;80R", {0}},
      {"a key around it", "a\x1b[Db", {'a', 0, 'b'}},
      {"ESC and a letter", "\x1bx", {kEsc, 'x'}},
      {"ESC ESC then an arrow", "\x1b\x1b[A", {kEsc, 0}},
      {"three ESCs", "\x1b\x1b\x1b", {kEsc, kEsc, kEsc}},
      // A byte that cannot stand inside ends the sequence and is a key.
      {"broken by ENTER", "\x1b[2\r", {0, '\r'}},
      {"broken by DEL", "\x1b[1\x7f", {0, 0x7f}},
      {"broken by ESC", "\x1b[1\x1b[A", {0, 0}},
      {"SS3 broken by ENTER", "\x1bO\r", {0, '\r'}},
      // 32 bytes are still a key; past them the rest is typed.
      {"32 bytes", "\x1b[" + std::string(29, '1') + "~", {0}},
      {"33 bytes", "\x1b[" + std::string(30, '1') + "~", {0, '~'}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Show(KeysOf(c.typed, {})), Show(c.keys)) << c.name;
  }
}

// A sequence that arrives in pieces, as a line may deliver it, is one key as
// long as each piece follows within a few milliseconds; an ESC that nothing
// follows soon is a key of its own.
TEST_F(PortKeysTest, SequenceSplitBetweenReadsIsStillOneKey) {
  const int kEsc = 27;
  struct Case {
    const char *name;
    std::string now;
    std::vector<std::pair<double, std::string>> later;
    std::vector<int> keys;
  } cases[] = {
      {"ESC, then the rest", "\x1b", {{0.01, "[21~"}}, {0}},
      {"byte by byte", "\x1b", {{0.04, "["}, {0.08, "2"}, {0.12, "~"}}, {0}},
      {"SS3 split", "\x1bO", {{0.02, "B"}}, {0}},
      {"lone ESC", "\x1b", {}, {kEsc}},
      {"ESC, later keys", "\x1b", {{0.5, "[A"}}, {kEsc, '[', 'A'}},
      // Given up half-way: dropped, and what comes late is typed.
      {"stalled sequence", "\x1b[2", {{0.5, "1~"}}, {0, '1', '~'}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Show(KeysOf(c.now, c.later)), Show(c.keys)) << c.name;
  }
}

// A lone ESC costs the door no more than the gap.
TEST_F(PortKeysTest, LoneEscWaitsOnlyTheGap) {
  fake.line.Type("\x1b");
  double before = fake.clock.Monotonic();
  EXPECT_EQ(PortReadKey(), 27);
  double waited = fake.clock.Monotonic() - before;
  EXPECT_GE(waited, kSequenceGap - 1e-6);
  EXPECT_LE(waited, kSequenceGap + 1e-6);
}

TEST_F(PortKeysTest, Utf8CallersKeysAroundASequence) {
  Session.CallerCharset = kCharsetUtf8;
  // U+00E9 is CP437 130.
  EXPECT_EQ(Show(KeysOf("\xc3\xa9\x1b[A\x1b\xc3\xa9x", {})),
            Show({130, 0, 27, 130, 'x'}));
}

// The ANSI detection reads a cursor report byte by byte, unfiltered.
TEST_F(PortKeysTest, PortReadCharSeesEverySequenceByte) {
  fake.line.Type("\x1b[24;80R");
  std::string read;
  while (PortCharReady() != 0) read += static_cast<char>(PortReadChar());
  EXPECT_EQ(read, "\x1b[24;80R");
}

TEST_F(PortKeysTest, FlushForgetsAKeyHeldBack) {
  fake.line.Type("\x1bq");
  EXPECT_EQ(PortReadKey(), 27);
  EXPECT_EQ(PortCharReady(), 1);  // the "q"
  PortFlushInput();
  EXPECT_EQ(PortCharReady(), 0);
  EXPECT_EQ(PortReadChar(), 0);
}

TEST_F(PortKeysTest, ReadCharByGivesUpAtTheDeadline) {
  double start = fake.clock.Monotonic();
  fake.clock.on_sleep = [&] {
    if (fake.line.input.empty()) fake.line.Type("k");
    fake.clock.on_sleep = nullptr;
  };
  EXPECT_EQ(PortReadCharBy(start + 1.5), 'k');
  start = fake.clock.Monotonic();
  EXPECT_EQ(PortReadCharBy(start + 2), -1);
  EXPECT_NEAR(fake.clock.Monotonic() - start, 2.0, 1e-6);
  // A deadline a hair ahead of a clock that moves by whole microseconds
  // has come: the wait does not go round for ever.
  start = fake.clock.Monotonic();
  EXPECT_EQ(PortReadCharBy(start + 1e-9), -1);
  // A hung-up line ends the wait at once.
  fake.line.carrier = false;
  start = fake.clock.Monotonic();
  EXPECT_EQ(PortReadCharBy(start + 2), -1);
  EXPECT_LT(fake.clock.Monotonic() - start, 2.0);
  platform::ClearCarrierEvent();
}

}  // namespace
