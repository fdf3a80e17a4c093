#ifndef QUORVANE_TESTING_FAKE_CONSOLE_H_
#define QUORVANE_TESTING_FAKE_CONSOLE_H_

#include <deque>
#include <string>

#include "platform/console.h"

namespace platform {

// A sysop's terminal for tests: keys are queued by the test, shells counted.
class FakeConsole : public Console {
 public:
  void Present(const Screen&) override { ++presents; }
  std::string ReadKey() override {
    if (keys.empty()) return "";
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }
  int KeyFd() const override { return -1; }
  void RunShell() override { ++shells; }
  void LineKnown(int line_fd) override { known_line = line_fd; }
  bool Draws() const override { return draws; }

  void Press(const std::string& key) { keys.push_back(key); }
  void PressExtended(char scan) { keys.push_back(keys::Extended(scan)); }

  std::deque<std::string> keys;
  int presents = 0;
  int shells = 0;
  int known_line = -2;  // the last LineKnown's descriptor, -2 before it
  bool draws = true;     // false: a headless console
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_CONSOLE_H_
