#ifndef QUORVANE_TESTING_FAKE_SYSTEM_H_
#define QUORVANE_TESTING_FAKE_SYSTEM_H_

#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/system.h"

namespace platform {

// The operating system for tests: a set command tail and environment, and a
// wait that only moves the fake clock it is given.
class FakeSystem : public System {
 public:
  explicit FakeSystem(Clock* clock) : clock_(clock) {}
  std::string CommandTail() override { return tail; }
  std::string GetEnv(const std::string& name) override {
    auto it = env.find(name);
    return it == env.end() ? "" : it->second;
  }
  void Version(int* major, int* minor) override {
    *major = major_version;
    *minor = minor_version;
  }
  bool StandardInputIsLine() override { return stdin_is_line; }
  void LogLine(const std::string& line, int) override {
    logged.push_back(line);
  }
  bool WaitForInput(int, int, double seconds) override {
    ++waits;
    waited += seconds;
    clock_->Sleep(seconds);
    return true;
  }

  std::string tail;
  std::map<std::string, std::string> env;
  int major_version = 6, minor_version = 22;
  bool stdin_is_line = false;      // what StandardInputIsLine says
  std::vector<std::string> logged;  // the lines LogLine wrote
  int waits = 0;
  double waited = 0;

 private:
  Clock* clock_;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_SYSTEM_H_
