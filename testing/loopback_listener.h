#ifndef QUORVANE_TESTING_LOOPBACK_LISTENER_H_
#define QUORVANE_TESTING_LOOPBACK_LISTENER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP listener on 127.0.0.1 at a port the kernel picks, for tests that
// stand where a BBS's port would be. Returns its descriptor (close-on-exec)
// and sets `*port`; -1, with errno set, when it cannot be made.
inline int ListenOnLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

#endif  // QUORVANE_TESTING_LOOPBACK_LISTENER_H_
