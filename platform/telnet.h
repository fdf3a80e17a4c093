#ifndef QUORVANE_PLATFORM_TELNET_H_
#define QUORVANE_PLATFORM_TELNET_H_

#include <bitset>
#include <cstddef>
#include <string>

namespace platform {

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
class TelnetFilter {
 public:
  static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253,
                                 kWont = 252, kWill = 251, kSb = 250,
                                 kSe = 240;
  static constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3;
  // The most answers that may wait to be sent: Receive adds none while
  // `*reply` holds this many bytes.
  static constexpr size_t kMaxPendingReply = 1024;

  // What the door sends when the line opens: IAC WILL ECHO, IAC WILL SGA.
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
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_TELNET_H_
