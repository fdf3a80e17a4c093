#ifndef QUORVANE_PLATFORM_SETUP_PROBE_H_
#define QUORVANE_PLATFORM_SETUP_PROBE_H_

#include <string>

namespace platform {

// What a line name names, told without taking the line for a session.
struct LineFacts {
  // What the line's Open would fail with (an errno value: ENOENT for a
  // missing device, EACCES, EBADF for a descriptor that is not open,
  // EINVAL for a malformed name); 0 when it would open.
  int err = 0;
  // What it is, in words: "a pseudo-terminal, readable and writable",
  // "standard input: a socket; standard output: the same".
  std::string what;
  // Why no caller can be there although the line would open ("" when
  // nothing says so): a file, a device that is not a terminal, a serial
  // line with no carrier.
  std::string problem;
};

// The choice of the sysop's console, and why, in words for the sysop.
struct ConsoleChoice {
  bool take = false;  // false: headless
  std::string why;    // "VELMARCH_CONSOLE is none", "the terminal
                      // /dev/pts/3 is the caller's line", ...
};

// What the door's set-up check asks of the system beyond the door's
// services, every answer told without taking, opening for output or
// changing anything. Abstract so that tests can give the answers.
class SetupProbe {
 public:
  virtual ~SetupProbe() = default;
  // What the line `name` is (a device path, "stdio", "fd:N",
  // "tcp:HOST:PORT", "unix:PATH"; "" the null port).
  virtual LineFacts Line(const std::string& name) = 0;
  // The console a session would draw on once it knows where the caller
  // is: `line_fd` as Console::LineKnown would get it (kNoLine, kNoLineNamed,
  // kLineUnopened, or any descriptor >= 0 for the line `line_name` open).
  virtual ConsoleChoice Console(const std::string& line_name, int line_fd) = 0;
  // 0 when this user may write the file or directory at the Linux path
  // `path`, else the errno value (ENOENT when it is not there).
  virtual int WriteAccess(const std::string& path) = 0;
  // Whether descriptor `fd` of this process may be the line `line_name`
  // (in doubt, yes; a line that is not there is nobody's).
  virtual bool MayBeLine(int fd, const std::string& line_name) = 0;
  // `path` made absolute from the current directory, "." and ".." taken
  // out by name.
  virtual std::string Absolute(const std::string& path) = 0;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_SETUP_PROBE_H_
