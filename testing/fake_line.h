#ifndef QUORVANE_TESTING_FAKE_LINE_H_
#define QUORVANE_TESTING_FAKE_LINE_H_

#include <deque>
#include <string>

#include "platform/line.h"

namespace platform {

// A caller's line for tests: records what the door sends and hands it the
// bytes the test queues as the caller's typing.
class FakeLine : public Line {
 public:
  bool Open(int port) override;
  void Redirect(const std::string& name, bool telnet) override {
    redirect = name;
    redirect_telnet = telnet;
  }
  void Close() override;
  void FlushInput() override { input.clear(); }
  bool CharReady() override;
  int ReadChar() override;
  bool CarrierLost() override { return is_open && !carrier; }
  void Send(const std::string& bytes) override;
  int PollFd() const override { return -1; }
  bool NeedsCarrierPolling() const override { return false; }

  // Queues bytes as if the caller typed them.
  void Type(const std::string& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  std::string sent;          // everything sent while open, in order
  std::deque<char> input;    // bytes waiting to be read
  bool carrier = true;       // false: the caller has hung up
  bool is_open = false;
  int port = -1;             // port of the last Open
  int opens = 0, closes = 0;
  std::string redirect;      // the line of the last Redirect
  bool redirect_telnet = false;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_LINE_H_
