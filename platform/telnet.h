#ifndef QUORVANE_PLATFORM_TELNET_H_
#define QUORVANE_PLATFORM_TELNET_H_

#include <bitset>
#include <cstddef>
#include <string>

namespace platform {

// How the door speaks telnet on a caller's socket that the BBS handed over
// (the setting VELMARCH_TELNET):
//   kAnswer     the BBS has negotiated with the caller's client already: the
//               door takes the caller's telnet commands out of the input and
//               answers what it is asked, but starts no negotiation;
//   kNegotiate  nobody stands between the door and the client: the door
//               offers its options first (TelnetFilter::Greeting), then as
//               kAnswer;
//   kRaw        the BBS relays bytes as they are: no telnet at all, every
//               byte (255 included) passes both ways unchanged.
enum class TelnetMode { kAnswer, kNegotiate, kRaw };

// The mode a VELMARCH_TELNET value names: "answer", "negotiate" or "raw",
// in any case and with blanks ignored; "" and anything else is kAnswer
// (with `*known`, when given, set false for anything else).
TelnetMode TelnetModeFromName(const std::string& name, bool* known = nullptr);

// The telnet layer of a caller's line on a socket, as pure byte work: what
// comes in loses its commands and negotiations, what goes out has its 255
// bytes doubled. The door keeps the caller's client in character mode with
// the door echoing: it offers to echo and to suppress go-ahead, accepts the
// client suppressing go-ahead, and refuses every other option. Commands may
// be split across reads; the filter keeps its place between calls.
//
// An option is answered only when its state changes: a request for the
// state an option is in already gets no answer, and each option the door
// refuses is refused once (a client repeating the request is not answered
// again). So a client can never make the door send more than it sends.
//
// On a connection the BBS negotiated before the door took it (kTakenOver)
// the door cannot know what was agreed: until the client first speaks of an
// option, on either side, the option's state is unknown, and that first
// request is answered with the door's choice whatever it is (a client that
// had it so already ignores the answer). So a client that asks the door to
// echo is told it will, one that turns an option off is told it is off.
class TelnetFilter {
 public:
  static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253,
                                 kWont = 252, kWill = 251, kSb = 250,
                                 kSe = 240;
  static constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3;
  // The most answers that may wait to be sent: Receive adds none while
  // `*reply` holds this many bytes.
  static constexpr size_t kMaxPendingReply = 1024;

  // Where the connection stands when the filter takes it: kNew, every
  // option off on both sides, as when the connection begins; kTakenOver,
  // negotiated by someone else before, every option's state unknown.
  enum class Connection { kNew, kTakenOver };

  explicit TelnetFilter(Connection connection = Connection::kNew);

  // What the door sends when the line opens and it negotiates first: IAC
  // WILL ECHO, IAC WILL SGA.
  std::string Greeting();

  // The caller's data in `in`, commands removed: IAC IAC is one 255, IAC SB
  // ... IAC SE and the other commands vanish, CR NUL and CR LF are one CR.
  // Answers to the client's option requests are appended to `*reply`
  // (never beyond kMaxPendingReply bytes).
  std::string Receive(const std::string& in, std::string* reply);

  // `out` with every 255 doubled.
  static std::string Escape(const std::string& out);

 private:
  void Negotiate(unsigned char verb, unsigned char option, std::string* reply);

  enum class State { kData, kIac, kVerb, kSub, kSubIac, kCr } state_ = State::kData;
  unsigned char verb_ = 0;
  bool will_echo_ = false, will_sga_ = false;  // our side
  bool do_sga_ = false;                         // the client's side
  std::bitset<256> refused_will_;  // options refused to a DO (WONT sent)
  std::bitset<256> refused_do_;    // options refused to a WILL (DONT sent)
  // Options whose state the client may see otherwise than the filter: on a
  // taken-over connection, each until the client first speaks of it.
  std::bitset<256> unsure_ours_, unsure_theirs_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_TELNET_H_
