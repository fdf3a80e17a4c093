#ifndef QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_
#define QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/device_posix.h"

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
class ChosenConsole : public Console {
 public:
  // `environment` holds the process's "NAME=value" entries.
  ChosenConsole(std::string setting, std::vector<std::string> environment);
  ~ChosenConsole() override;

  void Present(const Screen& screen) override;
  std::string ReadKey() override;
  int KeyFd() const override;
  void RunShell() override;
  void LineKnown(int line_fd) override;
  // True until the choice is made; then whether a terminal was taken and
  // is still held.
  bool Draws() const override;

 private:
  // The terminal the setting asks for; unknown when there is none.
  DeviceIdentity Wanted() const;
  // With `unknown_is_clear`, a named line whose identity cannot be told
  // does not count.
  bool ClearOfNamedLines(const DeviceIdentity& wanted,
                         bool unknown_is_clear = false) const;
  bool ClearOfLine(const DeviceIdentity& wanted, int line_fd) const;
  void Take(bool clear);

  std::string setting_;
  std::vector<std::string> environment_;
  std::unique_ptr<Console> chosen_;
  bool line_known_ = false;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_CHOICE_POSIX_H_
