/*
 * Turns a descriptor or a path into an identity record and compares two records to tell whether
 * they may be one line. Both lookups begin with an unknown record and mark it known only once its
 * fields can be compared; the path lookup hands alias devices to the descriptor lookup. A separate
 * scan lists the process's open descriptors.
 */
#include "platform/device_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// /dev/tty (5, 0) and /dev/console (5, 1) stand for another terminal.
bool StandsForAnother(dev_t rdev) {
  return major(rdev) == 5 && (minor(rdev) == 0 || minor(rdev) == 1);
}

}  // namespace

DeviceIdentity IdentityOfDescriptor(int fd) {
  DeviceIdentity id;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  if (!S_ISCHR(st.st_mode)) {
    id.known = true;
    return id;
  }
  id.terminal = true;
  id.rdev = st.st_rdev;
  // The terminal behind the descriptor: a master gives its slave, /dev/tty
  // the controlling terminal.
  unsigned int real = 0;
  // If this fails, or the character device is no terminal (/dev/null), `rdev` keeps the number
  // fstat gave.
  if (isatty(fd) && ioctl(fd, TIOCGDEV, &real) == 0) {
    id.rdev = static_cast<dev_t>(makedev(major(real), minor(real)));
  }
  // An alias that could not be traced stays unknown, so MaybeSame answers true for it.
  id.known = !StandsForAnother(id.rdev);
  return id;
}

DeviceIdentity IdentityOfPath(const std::string& path) {
  DeviceIdentity id;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return id;
  if (S_ISCHR(st.st_mode) && StandsForAnother(st.st_rdev)) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return id;
    id = IdentityOfDescriptor(fd);
    close(fd);
    return id;
  }
  id.known = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.terminal = S_ISCHR(st.st_mode);
  id.rdev = id.terminal ? st.st_rdev : 0;
  return id;
}

bool MaybeSame(const DeviceIdentity& a, const DeviceIdentity& b) {
  if (!a.known || !b.known) return true;
  // Inodes are not compared here: a master and its slave are different files sharing one `rdev`.
  if (a.terminal || b.terminal) return a.terminal && b.terminal && a.rdev == b.rdev;
  return a.dev == b.dev && a.ino == b.ino;
}

std::vector<int> OpenDescriptorsAbove2() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  int own = dirfd(dir);
  while (struct dirent* e = readdir(dir)) {
    char* end = nullptr;
    errno = 0;
    long n = strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || errno != 0) continue;
    // The scan's own descriptor is closed before the return, so it is left out.
    if (n > 2 && n != own) fds.push_back(static_cast<int>(n));
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

}  // namespace platform
