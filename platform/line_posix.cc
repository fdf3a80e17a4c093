// The caller's line's driver: reads into the ring buffer, sends with their
// waits, XON/XOFF where the kernel does not do it, the carrier, the telnet
// layer, and the held-send check.

#include "platform/line_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/line_modes_posix.h"
#include "platform/telnet.h"

namespace platform {

namespace {

constexpr size_t kBufferSize = 4096;
// While a send waits for room or for XON, the carrier (a serial port's modem
// lines, a raised event) is looked at this often.
constexpr int kSendWaitMs = 250;
// Reads per fill: enough to take a burst, few enough that a flood of input
// never keeps the door from its work.
constexpr int kMaxReadsPerFill = 16;

// How the door speaks telnet on a socket the BBS hands over.
const char kTelnetVariable[] = "VELMARCH_TELNET";

}  // namespace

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
  bool Live() const { return open_ && !null_; }
  // Puts back what Open changed and lets the descriptors go.
  void Release();
  void Reset();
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
  LineModes modes_;  // what Open changed on the descriptors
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

  if (!OpenNamedLine(name, &read_fd_, &write_fd_, &owned_)) return false;

  // Settings are saved for every descriptor before any is changed: stdio's
  // two descriptors are often the same terminal.
  if (!modes_.Save(read_fd_) ||
      (write_fd_ != read_fd_ && !modes_.Save(write_fd_))) {
    int saved = errno;
    modes_.Forget();
    if (owned_) close(read_fd_);
    Reset();
    errno = saved;
    return false;
  }
  modes_.Enter(!owned_);

  read_tty_ = modes_.FirstIsTty();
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
  modes_.PutBack();
  if (owned_) close(read_fd_);
}

void PosixLine::Driver::Reset() {
  open_ = parked_ = null_ = owned_ = modem_ = soft_flow_ = socket_ =
      read_tty_ = false;
  name_.clear();
  hung_up_ = paused_ = false;
  read_fd_ = write_fd_ = -1;
  modes_.Forget();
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

}  // namespace platform
