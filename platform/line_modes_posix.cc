#include "platform/line_modes_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal_guard_posix.h"

namespace platform {

namespace {

// Raw mode for a door's line: no line editing, echo, signals or output
// processing; the speed, the parity and the stop bits stay as found.
void MakeRaw(struct termios* t) {
  t->c_iflag &=
      ~(IGNCR | ICRNL | INLCR | ISTRIP | IXANY | BRKINT | PARMRK | IMAXBEL);
#ifdef IUCLC
  t->c_iflag &= ~IUCLC;
#endif
  t->c_iflag |= IXON | IXOFF;
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  t->c_cflag &= ~(CSIZE | HUPCL);
  t->c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
  t->c_cc[VSTART] = kXon;
  t->c_cc[VSTOP] = kXoff;
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
}

int SetMode(int fd, const struct termios& t) {
  int r;
  do {
    r = tcsetattr(fd, TCSANOW, &t);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

struct LineModes::Saved {
  // A descriptor saved, with what is put back.
  struct Taken {
    int fd = -1;
    bool tty = false;
    struct termios mode = {};
    int status_flags = 0;
  };
  Taken taken[2];
  int count = 0;
  bool shared = false;
  int guard[2] = {-1, -1};  // their registrations with the terminal guard
};

LineModes::LineModes() : saved_(new Saved) {}
LineModes::~LineModes() = default;

bool LineModes::Save(int fd) {
  if (saved_->count >= 2) return true;
  Saved::Taken& t = saved_->taken[saved_->count];
  t = Saved::Taken();
  t.fd = fd;
  t.status_flags = fcntl(fd, F_GETFL);
  if (t.status_flags == -1) return false;
  if (isatty(fd)) {
    if (tcgetattr(fd, &t.mode) != 0) return false;
    t.tty = true;
  }
  ++saved_->count;
  return true;
}

void LineModes::Enter(bool shared) {
  Saved& s = *saved_;
  s.shared = shared;
  for (int i = 0; i < 2; ++i) {
    UnguardTerminal(s.guard[i]);
    s.guard[i] = -1;
    if (i >= s.count) continue;
    struct termios found = s.taken[i].mode;
    found.c_cflag &= ~HUPCL;
    GuardedTerminal guarded;
    guarded.fd = s.taken[i].fd;
    if (s.taken[i].tty) guarded.mode = &found;
    guarded.restore_flags = shared;
    guarded.status_flags = s.taken[i].status_flags;
    s.guard[i] = GuardTerminal(guarded);
  }
  for (int i = 0; i < s.count; ++i) {
    Saved::Taken& t = s.taken[i];
    if (shared) fcntl(t.fd, F_SETFL, t.status_flags | O_NONBLOCK);
    if (t.tty) {
      struct termios raw = t.mode;
      MakeRaw(&raw);
      SetMode(t.fd, raw);
    }
  }
}

void LineModes::PutBack() {
  Saved& s = *saved_;
  for (int& guard : s.guard) {
    UnguardTerminal(guard);
    guard = -1;
  }
  for (int i = s.count - 1; i >= 0; --i) {
    Saved::Taken& t = s.taken[i];
    if (t.tty) {
      struct termios found = t.mode;
      found.c_cflag &= ~HUPCL;
      SetMode(t.fd, found);
    }
    if (s.shared) fcntl(t.fd, F_SETFL, t.status_flags);
  }
  s.count = 0;
}

void LineModes::Forget() { saved_->count = 0; }

bool LineModes::FirstIsTty() const {
  return saved_->count > 0 && saved_->taken[0].tty;
}

}  // namespace platform
