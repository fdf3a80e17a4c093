#include "platform/line_names_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/hangup_posix.h"

namespace platform {

namespace {

// How long a "tcp:" or "unix:" line waits for the BBS's socket to take the
// connection.
constexpr int kConnectMs = 10000;
// How soon a connection is tried again while the BBS's listening queue is
// full (a UNIX socket refuses at once then, instead of waiting).
constexpr int kConnectRetryMs = 50;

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

bool OpenNamedLine(const std::string& name, int* read_fd, int* write_fd,
                   bool* owned) {
  *owned = false;
  if (name == "stdio") {
    if (!IsOpenDescriptor(0) || !IsOpenDescriptor(1)) {
      errno = EBADF;
      return false;
    }
    *read_fd = 0;
    *write_fd = 1;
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
    *read_fd = *write_fd = fd;
  } else if (name.compare(0, 4, "tcp:") == 0 ||
             name.compare(0, 5, "unix:") == 0) {
    // Sockets the door connects to itself: raw, and the door's to close.
    int fd = name.compare(0, 4, "tcp:") == 0 ? ConnectTcp(name.substr(4))
                                             : ConnectUnix(name.substr(5));
    if (fd < 0) return false;
    *read_fd = *write_fd = fd;
    *owned = true;
  } else {
    int fd;
    do {
      fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    *read_fd = *write_fd = fd;
    *owned = true;
  }
  return true;
}

}  // namespace platform
