#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

#define IAC "\xff"
#define WILL "\xfb"
#define WONT "\xfc"
#define DO "\xfd"
#define DONT "\xfe"
#define SB "\xfa"
#define SE "\xf0"
#define ECHO_ "\x01"
#define SGA "\x03"
#define NAWS "\x1f"
#define TTYPE "\x18"

std::string B(const char* s, size_t n) { return std::string(s, n); }

using Connection = TelnetFilter::Connection;
constexpr Connection kConnections[] = {Connection::kNew,
                                       Connection::kTakenOver};
const char* Name(Connection c) {
  return c == Connection::kNew ? "new connection" : "taken-over connection";
}

TEST(TelnetFilterTest, CommandsNeverReachTheDoor) {
  struct {
    const char* name;
    std::string in;
    std::string data;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"doubled IAC", "a" IAC IAC "b", "a\xff" "b"},
      {"two-byte command", "a" IAC "\xf1" "b", "ab"},
      {"subnegotiation",
       "a" IAC SB NAWS + B("\0P\0\x18", 4) + IAC SE "b", "ab"},
      {"IAC IAC inside a subnegotiation", IAC SB TTYPE IAC IAC IAC SE "x", "x"},
      {"CR NUL", B("1\r\0" "2", 4), "1\r2"},
      {"CR LF", "1\r\n2", "1\r2"},
      {"CR then a key", "\rx", "\rx"},
      {"CR CR", "\r\r\n", "\r\r"},
  };
  for (Connection connection : kConnections) {
    for (const auto& c : cases) {
      TelnetFilter f(connection);
      std::string reply;
      EXPECT_EQ(f.Receive(c.in, &reply), c.data)
          << c.name << ", " << Name(connection);
      EXPECT_EQ(reply, "") << c.name << ", " << Name(connection);
    }
  }
}

TEST(TelnetFilterTest, SplitAcrossReads) {
  const std::string whole = "he" IAC DO ECHO_ IAC SB NAWS +
                            B("\0P\0\x18", 4) + IAC SE "llo\r" + B("\0", 1) +
                            "!" IAC IAC;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    TelnetFilter f;
    f.Greeting();
    std::string reply;
    std::string data = f.Receive(whole.substr(0, cut), &reply);
    data += f.Receive(whole.substr(cut), &reply);
    EXPECT_EQ(data, "hello\r!\xff") << "cut at " << cut;
    EXPECT_EQ(reply, "") << "cut at " << cut;
  }
}

// A client's requests and what the door answers them with.
struct AnswerCase {
  const char* name;
  std::string in;
  std::string reply;
};

// Each case on a fresh filter of `connection`; the door greets a new
// connection first.
void ExpectAnswers(Connection connection,
                   const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    TelnetFilter f(connection);
    if (connection == Connection::kNew) {
      EXPECT_EQ(f.Greeting(), IAC WILL ECHO_ IAC WILL SGA);
    }
    std::string reply;
    EXPECT_EQ(f.Receive("a" + c.in + "b", &reply), "ab") << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
  }
}

TEST(TelnetFilterTest, OptionAnswers) {
  ExpectAnswers(Connection::kNew, {
      {"echo already offered", IAC DO ECHO_, ""},
      {"other option refused", IAC DO NAWS, IAC WONT NAWS},
      {"client offers SGA", IAC WILL SGA, IAC DO SGA},
      {"client offers SGA twice", IAC WILL SGA IAC WILL SGA, IAC DO SGA},
      {"client offers echo", IAC WILL ECHO_, IAC DONT ECHO_},
      {"client offers terminal type", IAC WILL TTYPE, IAC DONT TTYPE},
      {"client refuses our echo", IAC DONT ECHO_ IAC DONT ECHO_, IAC WONT ECHO_},
      {"echo asked again after refusal", IAC DONT ECHO_ IAC DO ECHO_,
       IAC WONT ECHO_ IAC WILL ECHO_},
      {"client withdraws what it never had", IAC WONT SGA, ""},
      {"refused option asked again", IAC DO NAWS IAC DO NAWS, IAC WONT NAWS},
      {"refused offer made again", IAC WILL TTYPE IAC WILL TTYPE,
       IAC DONT TTYPE},
      {"refusals are per option and side",
       IAC DO NAWS IAC WILL NAWS IAC DO TTYPE IAC DO NAWS,
       IAC WONT NAWS IAC DONT NAWS IAC WONT TTYPE},
  });
}

// On a connection the BBS negotiated first the door starts nothing, and a
// client's first word on each option, on either side, is answered with the
// door's choice: echo and suppressed go-ahead on, everything else off.
// After it, as on a connection of the door's own.
TEST(TelnetFilterTest, TakenOverConnectionAnswersTheFirstRequestOfEachOption) {
  ExpectAnswers(Connection::kTakenOver, {
      {"asked to echo", IAC DO ECHO_, IAC WILL ECHO_},
      {"asked to echo twice", IAC DO ECHO_ IAC DO ECHO_, IAC WILL ECHO_},
      {"asked to suppress go-ahead", IAC DO SGA, IAC WILL SGA},
      {"echo turned off", IAC DONT ECHO_, IAC WONT ECHO_},
      {"echo turned off twice", IAC DONT ECHO_ IAC DONT ECHO_, IAC WONT ECHO_},
      {"echo turned off, then asked for", IAC DONT ECHO_ IAC DO ECHO_,
       IAC WONT ECHO_ IAC WILL ECHO_},
      {"echo asked for, then turned off", IAC DO ECHO_ IAC DONT ECHO_,
       IAC WILL ECHO_ IAC WONT ECHO_},
      {"other option asked for", IAC DO NAWS IAC DO NAWS, IAC WONT NAWS},
      {"other option turned off", IAC DONT TTYPE IAC DONT TTYPE,
       IAC WONT TTYPE},
      {"other option turned off, then asked for", IAC DONT TTYPE IAC DO TTYPE,
       IAC WONT TTYPE},
      {"client offers SGA", IAC WILL SGA IAC WILL SGA, IAC DO SGA},
      {"client withdraws SGA", IAC WONT SGA IAC WONT SGA, IAC DONT SGA},
      {"client withdraws SGA, then offers it", IAC WONT SGA IAC WILL SGA,
       IAC DONT SGA IAC DO SGA},
      {"client offers echo", IAC WILL ECHO_, IAC DONT ECHO_},
      {"client withdraws window size", IAC WONT NAWS IAC WONT NAWS,
       IAC DONT NAWS},
      {"client withdraws window size, then offers it",
       IAC WONT NAWS IAC WILL NAWS, IAC DONT NAWS},
      {"the two sides apart", IAC DO ECHO_ IAC WILL ECHO_ IAC DONT SGA
       IAC WONT SGA, IAC WILL ECHO_ IAC DONT ECHO_ IAC WONT SGA IAC DONT SGA},
      {"a client's opening", IAC DO ECHO_ IAC DO SGA IAC WILL NAWS
       IAC WILL TTYPE, IAC WILL ECHO_ IAC WILL SGA IAC DONT NAWS
       IAC DONT TTYPE},
  });
}

// A client that repeats its requests without end, while the door's answers
// wait on a send the client does not read: what waits stays small.
TEST(TelnetFilterTest, FloodOfRequestsLeavesBoundedAnswers) {
  struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"one refused option", IAC DO NAWS},
      {"every option offered", ""},
      {"echo switched off and on", IAC DONT ECHO_ IAC DO ECHO_},
  };
  for (auto& c : cases) {
    if (c.request.empty()) {
      for (int option = 0; option < 256; ++option) {
        c.request += std::string(IAC WILL) + static_cast<char>(option);
        c.request += std::string(IAC DO) + static_cast<char>(option);
      }
    }
    for (Connection connection : kConnections) {
      TelnetFilter f(connection);
      if (connection == Connection::kNew) f.Greeting();
      std::string reply;
      for (int i = 0; i < 20000; ++i) f.Receive(c.request, &reply);
      EXPECT_LE(reply.size(), TelnetFilter::kMaxPendingReply + 3)
          << c.name << ", " << Name(connection);
    }
  }
}

TEST(TelnetModeTest, SettingNamesTheMode) {
  struct {
    const char* value;
    TelnetMode mode;
    bool known;
  } cases[] = {
      {"", TelnetMode::kAnswer, true},
      {"answer", TelnetMode::kAnswer, true},
      {"Answer", TelnetMode::kAnswer, true},
      {"negotiate", TelnetMode::kNegotiate, true},
      {" NEGOTIATE ", TelnetMode::kNegotiate, true},
      {"raw", TelnetMode::kRaw, true},
      {"RAW\r\n", TelnetMode::kRaw, true},
      {"off", TelnetMode::kAnswer, false},
      {"telnet", TelnetMode::kAnswer, false},
  };
  for (const auto& c : cases) {
    bool known = !c.known;
    EXPECT_EQ(TelnetModeFromName(c.value, &known), c.mode) << c.value;
    EXPECT_EQ(known, c.known) << c.value;
    EXPECT_EQ(TelnetModeFromName(c.value), c.mode) << c.value;
  }
}

TEST(TelnetFilterTest, EscapeDoublesIac) {
  EXPECT_EQ(TelnetFilter::Escape("a\xff" "b\xff"), "a" IAC IAC "b" IAC IAC);
  EXPECT_EQ(TelnetFilter::Escape("plain\r\n"), "plain\r\n");
}

}  // namespace
}  // namespace platform
