#ifndef QUORVANE_TESTING_FAKE_LINE_H_
#define QUORVANE_TESTING_FAKE_LINE_H_

#include <deque>
#include <functional>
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
  // The redirected line's name; "" otherwise.
  std::string NameOf(int) const override { return redirect; }
  void Close() override;
  void Park() override;
  void FlushInput() override { input.clear(); }
  bool CharReady() override;
  int ReadChar() override;
  bool CarrierLost() override { return is_open && !carrier; }
  // While `held`, asks the hold check and calls `on_held_wait` (a test
  // advances its clock there) until the check gives up, the carrier-loss
  // event is raised or `held` is cleared; without a check or `on_held_wait`
  // the bytes are dropped at once.
  void Send(const std::string& bytes) override;
  void SetHoldCheck(HoldCheck check) override { hold_check = check; }
  int PollFd() const override { return poll_fd; }
  bool NeedsCarrierPolling() const override { return false; }

  // Queues bytes as if the caller typed them.
  void Type(const std::string& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  std::string sent;          // everything sent while open, in order
  std::deque<char> input;    // bytes waiting to be read
  bool carrier = true;       // false: the caller has hung up
  bool is_open = false;
  int port = -1;             // port of the last Open
  int poll_fd = -1;          // what PollFd gives
  int opens = 0, closes = 0, parks = 0;
  bool parked = false;       // let go by Park, not opened again yet
  bool held = false;         // sends wait as on a line held by XOFF
  HoldCheck hold_check = nullptr;
  std::function<void()> on_held_wait;
  std::string dropped;       // bytes of sends given up while held
  std::string redirect;      // the line of the last Redirect
  bool redirect_telnet = false;
  bool open_fails = false;   // Open fails (errno as the test left it)
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_LINE_H_
