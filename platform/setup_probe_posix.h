#ifndef QUORVANE_PLATFORM_SETUP_PROBE_POSIX_H_
#define QUORVANE_PLATFORM_SETUP_PROBE_POSIX_H_

#include <string>
#include <vector>

#include "platform/setup_probe.h"

namespace platform {

// The set-up check's questions answered on Linux: the line by
// DescribeLine, the console by the console choice of ChosenConsole over the
// facts of this moment (`setting` is VELMARCH_CONSOLE, `environment` the
// process's "NAME=value" entries), write access by access(2).
class PosixSetupProbe : public SetupProbe {
 public:
  PosixSetupProbe(std::string setting, std::vector<std::string> environment)
      : setting_(std::move(setting)), environment_(std::move(environment)) {}
  LineFacts Line(const std::string& name) override;
  ConsoleChoice Console(const std::string& line_name, int line_fd) override;
  int WriteAccess(const std::string& path) override;
  bool MayBeLine(int fd, const std::string& line_name) override;
  std::string Absolute(const std::string& path) override;

 private:
  std::string setting_;
  std::vector<std::string> environment_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SETUP_PROBE_POSIX_H_
