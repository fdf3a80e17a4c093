#ifndef QUORVANE_TESTING_UNIX_LISTENER_H_
#define QUORVANE_TESTING_UNIX_LISTENER_H_

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

// A UNIX stream socket listening at `path`, for tests that stand where a
// BBS's socket would be, with room in its queue for `backlog` + 1
// connections not yet taken (as Linux counts). Returns its descriptor
// (close-on-exec); -1, with errno set, when it cannot be made (ENAMETOOLONG
// for a path too long for a socket's address).
inline int ListenOnPath(const std::string& path, int backlog = 1) {
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(a.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, backlog) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

#endif  // QUORVANE_TESTING_UNIX_LISTENER_H_
