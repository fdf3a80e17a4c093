#ifndef QUORVANE_PLATFORM_SYSTEM_POSIX_H_
#define QUORVANE_PLATFORM_SYSTEM_POSIX_H_

#include <string>

#include "platform/system.h"

namespace platform {

// The door's operating system on Linux.
class PosixSystem : public System {
 public:
  // The command tail is taken from argv[1] to argv[argc-1]; argv[0], the
  // program's own name, is not part of it. argv need not outlive this.
  PosixSystem(int argc, const char* const* argv);

  std::string CommandTail() override { return tail_; }
  std::string GetEnv(const std::string& name) override;
  // 7.10: every Linux counts as new enough.
  void Version(int* major, int* minor) override;
  bool StandardInputIsLine() override;
  // Standard error counts as the line when it is the same terminal, socket
  // or pipe (by device identity).
  void LogLine(const std::string& line, int line_fd) override;
  // Waits in poll for input (or a hang-up or error) on the descriptors that
  // are >= 0, at most `seconds` rounded up to whole milliseconds; returns at
  // once when `seconds` is not positive. A signal that interrupts the wait
  // ends it when it raised the carrier-loss event; any other signal does
  // not. Never reads anything.
  bool WaitForInput(int line_fd, int key_fd, double seconds) override;

 private:
  std::string tail_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SYSTEM_POSIX_H_
