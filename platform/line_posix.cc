#include "platform/line_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/telnet.h"

namespace platform {

namespace {

constexpr unsigned char kXon = 17;
constexpr unsigned char kXoff = 19;
constexpr size_t kBufferSize = 4096;
// While a send waits for room or for XON, the carrier (a serial port's modem
// lines, a raised event) is looked at this often.
constexpr int kSendWaitMs = 250;
// Reads per fill: enough to take a burst, few enough that a flood of input
// never keeps the door from its work.
constexpr int kMaxReadsPerFill = 16;
// How long a "tcp:" or "unix:" line waits for the BBS's socket to take the
// connection.
constexpr int kConnectMs = 10000;
// How soon a connection is tried again while the BBS's listening queue is
// full (a UNIX socket refuses at once then, instead of waiting).
constexpr int kConnectRetryMs = 50;

// What a crash must put back on the caller's line: written at Open and
// Close, read only by the crash handler (async-signal-safe calls only).
struct CrashRestore {
  volatile sig_atomic_t fd = -1;
  bool tty = false;
  bool flags = false;  // put the status flags back (a descriptor not ours)
  struct termios mode = {};
  int status_flags = 0;
};
CrashRestore g_crash_restore[2];

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
struct sigaction g_old_crash[kCrashCount];

void OnCrash(int sig, siginfo_t* info, void*) {
  for (CrashRestore& r : g_crash_restore) {
    int fd = r.fd;
    if (fd < 0) continue;
    r.fd = -1;
    if (r.tty) {
      struct termios found = r.mode;
      found.c_cflag &= ~HUPCL;
      tcsetattr(fd, TCSANOW, &found);
    }
    if (r.flags) fcntl(fd, F_SETFL, r.status_flags);
  }
  for (int i = 0; i < kCrashCount; ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
  }
  // A fault comes back at the same instruction, now to the old action; a
  // signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void InstallCrashRestore() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnCrash;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCrashCount; ++i) {
    struct sigaction old;
    sigaction(kCrashSignals[i], &sa, &old);
    // Installed twice, the handler must not take itself for the old action.
    bool ours = (old.sa_flags & SA_SIGINFO) && old.sa_sigaction == OnCrash;
    if (!ours) g_old_crash[i] = old;
  }
}

// How the door speaks telnet on a socket the BBS hands over.
const char kTelnetVariable[] = "VELMARCH_TELNET";

// The wait routines' view of the carrier-loss events: the count when one of
// them last returned.
unsigned long g_events_seen = 0;


bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

bool ParsePort(const std::string& digits, std::string* port) {
  if (digits.empty() || digits.size() > 5) return false;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = std::to_string(value);
  return true;
}

// Connects the non-blocking socket `fd` to `address`, waiting at most
// kConnectMs for the other side to take it; a hang-up signal ends the wait.
// False when no connection is made.
bool ConnectWithin(int fd, const struct sockaddr* address, socklen_t length) {
  for (int waited_ms = 0;; waited_ms += kConnectRetryMs) {
    int r;
    do {
      r = connect(fd, address, length);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return true;
    if (errno == EINPROGRESS) {
      struct pollfd p = {fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      return PollWakingOnHangup(&p, 1, kConnectMs) == 1 &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
             error == 0;
    }
    if (errno != EAGAIN || waited_ms >= kConnectMs ||
        PollWakingOnHangup(nullptr, 0, kConnectRetryMs) != 0) {
      return false;
    }
  }
}

// Connects to `where` ("HOST:PORT"). Returns the connected, non-blocking
// socket, or -1 with errno EINVAL (a malformed name) or ENXIO (no such
// host, refused, unreachable, no answer in time).
int ConnectTcp(const std::string& where) {
  size_t colon = where.rfind(':');
  std::string port;
  if (colon == std::string::npos || !ParsePort(where.substr(colon + 1), &port)) {
    errno = EINVAL;
    return -1;
  }
  std::string host = where.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty()) {
    errno = EINVAL;
    return -1;
  }
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
    errno = ENXIO;
    return -1;
  }
  int fd = -1;
  for (struct addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                a->ai_protocol);
    if (fd < 0) continue;
    if (!ConnectWithin(fd, a->ai_addr, a->ai_addrlen)) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    errno = ENXIO;
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Connects to the UNIX stream socket at `path`. Returns the connected,
// non-blocking socket, or -1 with errno EINVAL (no path, or one too long
// for a socket's address), ENXIO (no socket there, nobody listening, no
// answer in time) or what socket(2) gave.
int ConnectUnix(const std::string& path) {
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!ConnectWithin(fd, reinterpret_cast<struct sockaddr*>(&address),
                     sizeof address)) {
    close(fd);
    errno = ENXIO;
    return -1;
  }
  return fd;
}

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

bool ParseDescriptor(const std::string& digits, int* fd) {
  if (digits.empty() || digits.size() > 9) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *fd = value;
  return true;
}

int PollWakingOnHangup(struct pollfd* fds, nfds_t n, int timeout_ms) {
  sigset_t hangups, old;
  sigemptyset(&hangups);
  sigaddset(&hangups, SIGHUP);
  sigaddset(&hangups, SIGTERM);
  sigprocmask(SIG_BLOCK, &hangups, &old);
  // With the two blocked, an event is either counted already or will
  // interrupt ppoll, which unblocks them only while it waits.
  int r;
  if (CarrierEventCount() != g_events_seen) {
    errno = EINTR;
    r = -1;
  } else {
    struct timespec limit;
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    r = ppoll(fds, n, timeout_ms < 0 ? nullptr : &limit, &old);
  }
  int saved = errno;
  g_events_seen = CarrierEventCount();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return r;
}

bool StandardInputIsLine() {
  struct stat st;
  if (fstat(0, &st) != 0 || fcntl(1, F_GETFD) == -1) return false;
  return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || isatty(0);
}

std::string DefaultLineForPort(int port) {
  if (StandardInputIsLine()) return "stdio";
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string LineNameForPort(int port) {
  std::string var = "VELMARCH_COM" + std::to_string(port);
  const char* value = getenv(var.c_str());
  if (value != nullptr && *value != '\0') return value;
  return DefaultLineForPort(port);
}

class PosixLine::Driver {
 public:
  ~Driver() { Close(); }

  bool Open(int port);
  void Redirect(const std::string& name, bool telnet);
  std::string NameOf(int port) const {
    if (port < 0) return "";
    if (!redirect_.empty()) return redirect_;
    return port == 0 ? "" : LineNameForPort(port);
  }
  void Close();
  void Park();
  void SetHoldCheck(Line::HoldCheck check) { hold_check_ = check; }
  void FlushInput();
  bool CharReady();
  int ReadChar();
  bool CarrierLost() { return Live() && !LineUp(); }
  void Send(const std::string& bytes);
  int PollFd() const { return Live() ? read_fd_ : -1; }
  bool NeedsCarrierPolling() const { return Live() && modem_; }

 private:
  // A descriptor taken at Open, with what is put back at Close.
  struct Taken {
    int fd = -1;
    bool tty = false;
    struct termios mode = {};
    int status_flags = 0;
  };

  bool Live() const { return open_ && !null_; }
  bool Take(int fd);
  // Puts back what Take saved and lets the descriptors go.
  void Release();
  void Reset();
  void ArmCrashRestore();
  // False once the carrier is found gone. Reads what has arrived on the
  // way, as a UART takes bytes when they come.
  bool LineUp();
  // Reads what the line has received, without waiting. With `overrun` it
  // reads on when the buffer is full (dropping data, keeping XON/XOFF).
  void Fill(bool overrun);
  void Receive(const unsigned char* bytes, size_t n);
  void Keep(const unsigned char* bytes, size_t n);
  ssize_t Write(const char* bytes, size_t n);
  // Sends bytes as they are, without the telnet layer.
  void SendRaw(const std::string& bytes);
  // Sends the telnet layer's pending answers, unless a send is under way
  // (which then carries them).
  void SendReplies();
  // Waits (at most kSendWaitMs) for room to send, or for input while sending
  // is paused. False when the wait finds the line gone.
  bool WaitToSend();

  bool open_ = false;
  bool parked_ = false;  // let go by Park, descriptors kept
  std::string name_;     // the line open or parked
  bool null_ = false;
  bool owned_ = false;  // the door opened the descriptor and closes it
  bool modem_ = false;  // carrier from TIOCMGET
  bool soft_flow_ = false;
  bool socket_ = false;
  bool read_tty_ = false;
  bool hung_up_ = false;
  bool paused_ = false;  // an XOFF came and no XON yet
  int read_fd_ = -1;
  int write_fd_ = -1;
  Taken taken_[2];
  int taken_count_ = 0;
  unsigned char buffer_[kBufferSize];
  size_t head_ = 0;
  size_t count_ = 0;
  std::string redirect_;  // the line every port opens instead, if set
  bool telnet_ = false;     // the line speaks telnet
  bool negotiate_ = false;  // and the door greets the client first
  bool greeted_ = false;
  bool sending_ = false;
  TelnetFilter telnet_filter_;
  std::string telnet_replies_;
  Line::HoldCheck hold_check_ = nullptr;
};

void PosixLine::Driver::Redirect(const std::string& name, bool telnet) {
  redirect_ = name;
  const char* setting = getenv(kTelnetVariable);
  TelnetMode mode = telnet ? TelnetModeFromName(setting ? setting : "")
                           : TelnetMode::kRaw;
  telnet_ = mode != TelnetMode::kRaw;
  negotiate_ = mode == TelnetMode::kNegotiate;
  telnet_filter_ = TelnetFilter(mode == TelnetMode::kAnswer
                                    ? TelnetFilter::Connection::kTakenOver
                                    : TelnetFilter::Connection::kNew);
  telnet_replies_.clear();
  greeted_ = false;
}

bool PosixLine::Driver::Open(int port) {
  // A redirected line is the caller's line whatever the port's number, the
  // null port's included.
  if (!redirect_.empty() && port >= 0) port = std::max(port, 1);
  std::string name;
  if (port > 0) name = redirect_.empty() ? LineNameForPort(port) : redirect_;
  if (parked_ && port > 0 && name == name_) {
    parked_ = false;
    open_ = true;
    return true;
  }
  Close();
  if (port < 0) {
    errno = EINVAL;
    return false;
  }
  if (port == 0) {
    open_ = null_ = true;
    return true;
  }

  if (name == "stdio") {
    if (!IsOpenDescriptor(0) || !IsOpenDescriptor(1)) {
      errno = EBADF;
      return false;
    }
    read_fd_ = 0;
    write_fd_ = 1;
  } else if (name.compare(0, 3, "fd:") == 0) {
    int fd;
    if (!ParseDescriptor(name.substr(3), &fd)) {
      errno = EINVAL;
      return false;
    }
    if (!IsOpenDescriptor(fd)) {
      errno = EBADF;
      return false;
    }
    read_fd_ = write_fd_ = fd;
  } else if (name.compare(0, 4, "tcp:") == 0 ||
             name.compare(0, 5, "unix:") == 0) {
    // Sockets the door connects to itself: raw, and the door's to close.
    int fd = name.compare(0, 4, "tcp:") == 0 ? ConnectTcp(name.substr(4))
                                             : ConnectUnix(name.substr(5));
    if (fd < 0) return false;
    read_fd_ = write_fd_ = fd;
    owned_ = true;
  } else {
    int fd;
    do {
      fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    read_fd_ = write_fd_ = fd;
    owned_ = true;
  }

  // Settings are saved for every descriptor before any is changed: stdio's
  // two descriptors are often the same terminal.
  if (!Take(read_fd_) || (write_fd_ != read_fd_ && !Take(write_fd_))) {
    int saved = errno;
    taken_count_ = 0;
    if (owned_) close(read_fd_);
    Reset();
    errno = saved;
    return false;
  }
  ArmCrashRestore();
  for (int i = 0; i < taken_count_; ++i) {
    Taken& t = taken_[i];
    if (!owned_) fcntl(t.fd, F_SETFL, t.status_flags | O_NONBLOCK);
    if (t.tty) {
      struct termios raw = t.mode;
      MakeRaw(&raw);
      SetMode(t.fd, raw);
    }
  }

  read_tty_ = taken_[0].tty;
  soft_flow_ = !read_tty_;
  struct stat st;
  socket_ = fstat(write_fd_, &st) == 0 && S_ISSOCK(st.st_mode);
  int status;
  modem_ = read_tty_ && ioctl(read_fd_, TIOCMGET, &status) == 0;
  open_ = true;
  name_ = name;
  if (negotiate_ && !greeted_) {
    greeted_ = true;
    SendRaw(telnet_filter_.Greeting());
  }
  return true;
}

bool PosixLine::Driver::Take(int fd) {
  Taken& t = taken_[taken_count_];
  t = Taken();
  t.fd = fd;
  t.status_flags = fcntl(fd, F_GETFL);
  if (t.status_flags == -1) return false;
  if (isatty(fd)) {
    if (tcgetattr(fd, &t.mode) != 0) return false;
    t.tty = true;
  }
  ++taken_count_;
  return true;
}

void PosixLine::Driver::ArmCrashRestore() {
  for (int i = 0; i < 2; ++i) {
    CrashRestore& r = g_crash_restore[i];
    r.fd = -1;
    if (i >= taken_count_) continue;
    r.tty = taken_[i].tty;
    r.mode = taken_[i].mode;
    r.flags = !owned_;
    r.status_flags = taken_[i].status_flags;
    r.fd = taken_[i].fd;
  }
}

void PosixLine::Driver::Close() {
  if (!open_ && !parked_) return;
  if (!null_) Release();
  Reset();
}

void PosixLine::Driver::Park() {
  if (!open_) return;
  if (null_) {
    Reset();
    return;
  }
  open_ = false;
  parked_ = true;
}

void PosixLine::Driver::Release() {
  for (CrashRestore& r : g_crash_restore) r.fd = -1;
  for (int i = taken_count_ - 1; i >= 0; --i) {
    Taken& t = taken_[i];
    if (t.tty) {
      struct termios found = t.mode;
      found.c_cflag &= ~HUPCL;
      SetMode(t.fd, found);
    }
    if (!owned_) fcntl(t.fd, F_SETFL, t.status_flags);
  }
  if (owned_) close(read_fd_);
}

void PosixLine::Driver::Reset() {
  open_ = parked_ = null_ = owned_ = modem_ = soft_flow_ = socket_ =
      read_tty_ = false;
  name_.clear();
  hung_up_ = paused_ = false;
  read_fd_ = write_fd_ = -1;
  taken_count_ = 0;
  head_ = count_ = 0;
}

void PosixLine::Driver::FlushInput() {
  head_ = count_ = 0;
  if (!Live()) return;
  if (read_tty_) {
    tcflush(read_fd_, TCIFLUSH);
    return;
  }
  // What is waiting in a socket or pipe; XON/XOFF among it still count.
  for (int i = 0; i < kMaxReadsPerFill; ++i) {
    Fill(false);
    if (count_ == 0) break;
    head_ = count_ = 0;
  }
}

bool PosixLine::Driver::CharReady() {
  if (!Live()) return false;
  if (!LineUp()) {
    RaiseCarrierEvent();
    return false;
  }
  if (count_ == 0) Fill(false);
  SendReplies();
  return count_ > 0;
}

int PosixLine::Driver::ReadChar() {
  if (!Live()) return 0;
  if (count_ == 0) Fill(false);
  SendReplies();
  if (count_ == 0) return 0;
  int c = buffer_[head_];
  head_ = (head_ + 1) % kBufferSize;
  --count_;
  return c;
}

bool PosixLine::Driver::LineUp() {
  if (hung_up_) return false;
  if (modem_) {
    int status;
    if (ioctl(read_fd_, TIOCMGET, &status) != 0) {
      if (errno == EINTR) return true;
      hung_up_ = true;
      return false;
    }
    if (count_ < kBufferSize) Fill(false);
    return !hung_up_ && (status & TIOCM_CD) != 0;
  }
  struct pollfd fds[2];
  nfds_t n = 0;
  fds[n++] = {read_fd_, POLLIN, 0};
  if (write_fd_ != read_fd_) fds[n++] = {write_fd_, 0, 0};
  if (poll(fds, n, 0) > 0) {
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
    }
    if (!hung_up_ && (fds[0].revents & POLLIN) && count_ < kBufferSize) {
      Fill(false);
    }
  }
  return !hung_up_;
}

void PosixLine::Driver::Fill(bool overrun) {
  unsigned char chunk[1024];
  for (int i = 0; i < kMaxReadsPerFill; ++i) {
    size_t room = kBufferSize - count_;
    if (room == 0 && !overrun) return;
    size_t want = room == 0 ? sizeof chunk : std::min(room, sizeof chunk);
    ssize_t n = read(read_fd_, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) hung_up_ = true;
      return;
    }
    // A raw tty gives 0 when nothing waits; a socket or pipe only at EOF.
    if (n == 0) {
      if (!read_tty_) hung_up_ = true;
      return;
    }
    Receive(chunk, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < want) return;
  }
}

void PosixLine::Driver::Receive(const unsigned char* bytes, size_t n) {
  if (!telnet_) {
    Keep(bytes, n);
    return;
  }
  std::string data = telnet_filter_.Receive(
      std::string(reinterpret_cast<const char*>(bytes), n), &telnet_replies_);
  Keep(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

void PosixLine::Driver::Keep(const unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (soft_flow_ && c == kXoff) {
      paused_ = true;
    } else if (soft_flow_ && c == kXon) {
      paused_ = false;
    } else if (count_ < kBufferSize) {
      buffer_[(head_ + count_) % kBufferSize] = c;
      ++count_;
    }
  }
}

ssize_t PosixLine::Driver::Write(const char* bytes, size_t n) {
  if (socket_) return send(write_fd_, bytes, n, MSG_NOSIGNAL);
  return write(write_fd_, bytes, n);
}

void PosixLine::Driver::Send(const std::string& bytes) {
  if (!telnet_) {
    SendRaw(bytes);
    return;
  }
  std::string out = TelnetFilter::Escape(bytes);
  if (!telnet_replies_.empty()) {
    out = telnet_replies_ + out;
    telnet_replies_.clear();
  }
  SendRaw(out);
}

void PosixLine::Driver::SendReplies() {
  if (!telnet_ || sending_ || telnet_replies_.empty() || !Live()) return;
  std::string replies;
  replies.swap(telnet_replies_);
  SendRaw(replies);
}

void PosixLine::Driver::SendRaw(const std::string& bytes) {
  if (!Live()) return;
  sending_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done_sending{sending_};
  size_t done = 0;
  while (done < bytes.size()) {
    if (CarrierEventRaised()) return;
    if (!LineUp()) {
      RaiseCarrierEvent();
      return;
    }
    if (!paused_) {
      ssize_t n = Write(bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        hung_up_ = true;
        RaiseCarrierEvent();
        return;
      }
    }
    // Held: by XOFF, or by a peer that takes nothing.
    if (hold_check_ != nullptr && hold_check_()) return;
    if (!WaitToSend()) {
      RaiseCarrierEvent();
      return;
    }
  }
}

bool PosixLine::Driver::WaitToSend() {
  // Input is read meanwhile while there is room for it, and always while
  // paused: the XON must be seen even when the buffer is full.
  bool want_input = paused_ || count_ < kBufferSize;
  short read_events = want_input ? POLLIN : 0;
  struct pollfd fds[2];
  nfds_t n = 0;
  if (paused_) {
    fds[n++] = {read_fd_, read_events, 0};
  } else if (write_fd_ == read_fd_) {
    fds[n++] = {write_fd_, static_cast<short>(POLLOUT | read_events), 0};
  } else {
    fds[n++] = {read_fd_, read_events, 0};
    fds[n++] = {write_fd_, POLLOUT, 0};
  }
  int r = PollWakingOnHangup(fds, n, kSendWaitMs);
  if (r < 0) return errno == EINTR || errno == EAGAIN;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hung_up_ = true;
      return false;
    }
  }
  if (fds[0].fd == read_fd_ && (fds[0].revents & POLLIN)) Fill(paused_);
  return !hung_up_;
}

PosixLine::PosixLine() : driver_(new Driver) {}
PosixLine::~PosixLine() = default;

bool PosixLine::Open(int port) { return driver_->Open(port); }
void PosixLine::Redirect(const std::string& name, bool telnet) {
  driver_->Redirect(name, telnet);
}
std::string PosixLine::NameOf(int port) const {
  return driver_->NameOf(port);
}
void PosixLine::Close() { driver_->Close(); }
void PosixLine::Park() { driver_->Park(); }
void PosixLine::SetHoldCheck(HoldCheck check) {
  driver_->SetHoldCheck(check);
}
void PosixLine::FlushInput() { driver_->FlushInput(); }
bool PosixLine::CharReady() { return driver_->CharReady(); }
int PosixLine::ReadChar() { return driver_->ReadChar(); }
bool PosixLine::CarrierLost() { return driver_->CarrierLost(); }
void PosixLine::Send(const std::string& bytes) { driver_->Send(bytes); }
int PosixLine::PollFd() const { return driver_->PollFd(); }
bool PosixLine::NeedsCarrierPolling() const {
  return driver_->NeedsCarrierPolling();
}

namespace {

void OnHangupSignal(int) { RaiseCarrierEvent(); }

}  // namespace

void InstallHangupSignals() {
  struct sigaction hangup = {};
  hangup.sa_handler = OnHangupSignal;
  sigemptyset(&hangup.sa_mask);
  sigaddset(&hangup.sa_mask, SIGHUP);
  sigaddset(&hangup.sa_mask, SIGTERM);
  hangup.sa_flags = 0;  // no SA_RESTART: a blocked wait sees EINTR
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);

  // The terminal's signal keys and job control: a caller's Ctrl-C, Ctrl-\ or
  // Ctrl-Z on a line the BBS left in its normal mode, a read or a mode
  // change from a background process group. And a file that reaches the
  // size limit: the write fails with EFBIG, a run-time failure the door
  // reports like a full disk, instead of killing the door.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ}) {
    sigaction(sig, &ignore, nullptr);
  }
  InstallCrashRestore();
}

}  // namespace platform
