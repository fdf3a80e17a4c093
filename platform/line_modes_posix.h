#ifndef QUORVANE_PLATFORM_LINE_MODES_POSIX_H_
#define QUORVANE_PLATFORM_LINE_MODES_POSIX_H_

#include <memory>

// Raw mode for the caller's line: what the driver changes on the line's
// descriptors when it takes them, and putting it back, at Close and, through
// the terminal guard (terminal_guard_posix.h), at a crash or exit. Nothing
// here reads or writes the line's data.

namespace platform {

// The flow-control characters, in raw mode the kernel's start and stop
// characters (and the driver's own where the kernel does not do XON/XOFF).
constexpr unsigned char kXon = 17;
constexpr unsigned char kXoff = 19;

// The modes of at most two descriptors (stdio's two, or one), saved before
// any is changed.
class LineModes {
 public:
  LineModes();
  ~LineModes();  // Puts nothing back: PutBack first.
  LineModes(const LineModes&) = delete;
  LineModes& operator=(const LineModes&) = delete;

  // Saves `fd`'s file status flags and, when it is a tty, its settings.
  // False, with errno set and nothing saved for `fd`, when they cannot be
  // read. A third descriptor is not saved.
  bool Save(int fd);
  // Registers every saved descriptor with the terminal guard, then puts
  // each in the door's mode: when `shared` (a descriptor the BBS left, not
  // opened by the door) its status flags with O_NONBLOCK added, and, on a
  // tty, raw mode: no line editing, echo, signals or output processing, 8
  // data bits, CLOCAL, HUPCL cleared, RTS/CTS and XON/XOFF flow control,
  // reads that never wait; the speed, the parity and the stop bits stay as
  // found.
  void Enter(bool shared);
  // Unregisters them and puts back what was saved, the last saved first:
  // a tty's settings (with HUPCL still clear, so that DTR never drops) and,
  // when Enter was `shared`, the status flags. Then forgets them.
  void PutBack();
  // Forgets what was saved, putting nothing back.
  void Forget();
  // Whether the first descriptor saved is a tty.
  bool FirstIsTty() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_MODES_POSIX_H_
