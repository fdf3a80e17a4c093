#ifndef QUORVANE_PLATFORM_CONSOLE_H_
#define QUORVANE_PLATFORM_CONSOLE_H_

#include <string>

#include "platform/screen.h"

namespace platform {

// Local key codes as the PC keyboard gives them: a plain key is one byte
// (Enter 13, Backspace 8, ESC 27); an extended key is the byte 0 followed by
// its scan code.
namespace keys {
constexpr char kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D,
               kHome = 0x47;
constexpr char kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
               kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr char kAltX = 0x2D, kAltN = 0x31;
inline std::string Extended(char scan) { return std::string(1, '\0') + scan; }
}  // namespace keys

// The sysop's terminal: draws the Screen model and delivers local keys.
// Abstract so that tests can use FakeConsole and headless runs NullConsole.
class Console {
 public:
  virtual ~Console() = default;
  // Brings the terminal up to date with the model (only what changed).
  virtual void Present(const Screen& screen) = 0;
  // The next local key ("" when none), in the PC codes above.
  virtual std::string ReadKey() = 0;
  // Descriptor to poll for local keys, -1 when there is none.
  virtual int KeyFd() const = 0;
  // Told after a wait on KeyFd() that ended with nothing to read on it: a
  // console may then give no key without looking until KeyFd() is asked
  // for again.
  virtual void KeyFdQuiet() {}
  // Hands the terminal to the sysop's shell ($SHELL, else /bin/sh) and takes
  // it back when the shell exits. The door does nothing meanwhile.
  virtual void RunShell() = 0;
  // Told once it is known where the caller is: `line_fd` is the open
  // line's descriptor, kNoLine for the sysop's own session (LOCAL),
  // kNoLineNamed for a session with no line whose drop file may leave a
  // caller on standard input and output all the same, kLineUnopened when
  // the caller's line could not be opened (the door is about to say why and
  // end). A console that waits for this to choose its terminal chooses it
  // now; the others ignore it.
  static constexpr int kNoLine = -1, kNoLineNamed = -2, kLineUnopened = -3;
  virtual void LineKnown(int line_fd) { (void)line_fd; }
  // False once nothing drawn on the screen model can reach a terminal any
  // more (a headless door, a terminal let go), so that the door may spare
  // the model work nobody will see, such as a long screen file. A console
  // that may still draw says true.
  virtual bool Draws() const { return true; }
};

// Draws nothing and has no keys: a headless door, or a terminal too small.
class NullConsole : public Console {
 public:
  void Present(const Screen&) override {}
  std::string ReadKey() override { return ""; }
  int KeyFd() const override { return -1; }
  void RunShell() override {}
  bool Draws() const override { return false; }
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_H_
