#ifndef QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_
#define QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/device_posix.h"
#include "platform/setup_probe.h"

namespace platform {

// The sysop's console, chosen once it is known where the caller is, so that
// it is never the caller's line: the caller's bytes reach the line's input
// and nothing else, and the caller never sees the sysop's screen.
//
// `setting` is VELMARCH_CONSOLE ("" when unset): "none" is headless; a
// device path is that terminal; "" is the terminal on standard input and
// output, when both are the same terminal. That terminal becomes the
// console only when it is certainly not the caller's line, told by device
// identity (IdentityOfDescriptor); in doubt the door runs headless.
//
// - LineKnown(fd) with the open line's descriptor: the terminal must not
//   be that line (nor, for a line on standard input or output, either of
//   them).
// - LineKnown(kNoLine) (a session with no line), or a first Present before
//   LineKnown (a message shown before the line is known, such as a missing
//   configuration or drop file): the terminal must not be any line the
//   environment names (every VELMARCH_COMn set, and /dev/ttyS0 to
//   /dev/ttyS3 for COM1 to COM4 when unset) nor a terminal the BBS left
//   open to the door above standard error (a DOOR32.SYS handle).
// - LineKnown(kNoLineNamed) (a session its drop file calls local, where a
//   caller may still be on standard input and output): only a terminal
//   VELMARCH_CONSOLE names, clear of the above and not standard input or
//   output.
// - LineKnown(kLineUnopened) (the caller's line could not be opened): as
//   for kNoLine, but a named line that cannot be told (a device that does
//   not exist, a descriptor that is not open) is no terminal of anyone's.
// A console chosen before the line is known that turns out to be the line
// is closed at LineKnown and the door goes on headless.
//
// Until the choice is made Present draws nothing, ReadKey gives "" and
// KeyFd -1.
//
// The choice itself is ChooseConsole over the ConsoleFacts gathered at the
// moment it is made (GatherConsoleFacts), which the door's set-up check
// uses as well.

// What the choice of the sysop's console looks at.
struct ConsoleFacts {
  // A line the environment names, and what it is in words ("the line
  // VELMARCH_COM2 names (/dev/pts/4)", "the serial port /dev/ttyS0, COM1's
  // line while VELMARCH_COM1 is unset", "descriptor 5, a terminal left
  // open by the BBS").
  struct NamedLine {
    std::string what;
    DeviceIdentity identity;
    // A descriptor left open above standard error: it counts even when
    // its identity cannot be told.
    bool left_open = false;
  };
  std::string setting;      // VELMARCH_CONSOLE, "" when unset
  DeviceIdentity wanted;    // the terminal the setting asks for
  std::string wanted_name;  // its path, "" when there is none
  // Every VELMARCH_COMn set, /dev/ttyS0 to /dev/ttyS3 for COM1 to COM4 when
  // unset (when they exist), and the terminals open above standard error,
  // in that order.
  std::vector<NamedLine> named;
  std::vector<DeviceIdentity> stdio;  // standard input and output
  // Standard input is a terminal, a socket or a pipe and VELMARCH_COM1 is
  // unset: before the line is known, the caller may be there (COM1 is the
  // port drop files name).
  bool stdin_may_be_line = false;
  // The caller's line, for a choice with its descriptor: that descriptor's
  // identity and, for a line on standard input or output, both of them.
  // The gatherer leaves it empty.
  std::vector<DeviceIdentity> line;
};

// What the environment and the descriptors of this process say now, for
// `setting` (VELMARCH_CONSOLE) and `environment` ("NAME=value" entries).
// Looks at files and descriptors only; opens no serial port.
ConsoleFacts GatherConsoleFacts(const std::string& setting,
                                const std::vector<std::string>& environment);

// The identities of the caller's line on descriptor `line_fd`, as
// ConsoleFacts::line holds them.
std::vector<DeviceIdentity> LineIdentities(int line_fd);

// The console choice for `line_fd` as Console::LineKnown takes it (the
// line's descriptor, whose identities `facts.line` holds, or kNoLine,
// kNoLineNamed, kLineUnopened), or kBeforeLine for a choice made before the
// line is known (the first Present): as for kNoLine, and never standard
// input and output while a caller may be there (stdin_may_be_line).
// Changes nothing.
constexpr int kBeforeLine = -4;
ConsoleChoice ChooseConsole(const ConsoleFacts& facts, int line_fd);

// Whether the terminal `wanted` is clear of the line whose identities are
// `line`.
bool ClearOfLine(const DeviceIdentity& wanted,
                 const std::vector<DeviceIdentity>& line);

class ChosenConsole : public Console {
 public:
  // `environment` holds the process's "NAME=value" entries.
  ChosenConsole(std::string setting, std::vector<std::string> environment);
  ~ChosenConsole() override;

  void Present(const Screen& screen) override;
  std::string ReadKey() override;
  int KeyFd() const override;
  void KeyFdQuiet() override;
  void RunShell() override;
  void LineKnown(int line_fd) override;
  // True until the choice is made; then whether a terminal was taken and
  // is still held.
  bool Draws() const override;

 private:
  void Take(bool clear);

  std::string setting_;
  std::vector<std::string> environment_;
  std::unique_ptr<Console> chosen_;
  bool line_known_ = false;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_
