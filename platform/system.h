#ifndef QUORVANE_PLATFORM_SYSTEM_H_
#define QUORVANE_PLATFORM_SYSTEM_H_

#include <string>

namespace platform {

// What the door asks of the operating system besides files, lines, screen
// and clock. Abstract so that tests can set the command tail and the
// environment and wait without waiting.
class System {
 public:
  virtual ~System() = default;
  // The program's arguments joined by single blanks.
  virtual std::string CommandTail() = 0;
  // The variable's value, "" when unset.
  virtual std::string GetEnv(const std::string& name) = 0;
  // The version the door reports as its operating system's (3.30 and up on
  // every system the door runs on here).
  virtual void Version(int* major, int* minor) = 0;
  // True when standard input is a terminal, a socket or a pipe and standard
  // output is open: where a BBS that starts a door with its own standard
  // input and output puts the caller.
  virtual bool StandardInputIsLine() = 0;
  // Writes one line (a line end is added) to standard error, which BBS
  // packages keep in their logs; nothing when standard error is the line
  // on descriptor `line_fd` (-1: none), so that the caller never sees it.
  // kLineNotKnown: the line is not known yet, and standard input counts as
  // the line when the caller may be there (a terminal, a socket or a pipe
  // while VELMARCH_COM1 is unset).
  static constexpr int kLineNotKnown = -2;
  virtual void LogLine(const std::string& line, int line_fd) = 0;
  // Waits until input can be read on either descriptor (-1 = none) or
  // `seconds` have passed, whichever comes first. Gives false when the wait
  // ended with nothing to read on `key_fd` (so that nobody need look there
  // before the next wait), true when there may be. A fake advances its
  // clock and says true.
  virtual bool WaitForInput(int line_fd, int key_fd, double seconds) = 0;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SYSTEM_H_
