#include "platform/line_probe_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_posix.h"

namespace platform {

namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N).
bool PseudoTerminalMajor(unsigned int m) { return m >= 136 && m <= 143; }

// A character device as sysfs files it: "tty" (a terminal with no
// hardware behind it), "serial" (a terminal with a device: a serial port
// or a USB adapter), "" (no terminal), "?" (sysfs cannot say).
std::string CharacterDeviceClass(dev_t rdev) {
  std::string node = "/sys/dev/char/" + std::to_string(major(rdev)) + ":" +
                     std::to_string(minor(rdev));
  char real[PATH_MAX];
  if (realpath(node.c_str(), real) == nullptr) return "?";
  if (std::string(real).find("/tty/") == std::string::npos) return "";
  return access((node + "/device").c_str(), F_OK) == 0 ? "serial" : "tty";
}

const char kCarrierNotRead[] =
    "carrier not read: opening a serial port to read it could raise or drop "
    "its DTR";

// What open descriptor `fd` is; `facts->err` is EBADF when it is not open.
// A terminal's carrier is read with TIOCMGET on `fd` itself.
LineFacts DescribeDescriptor(int fd) {
  LineFacts facts;
  struct stat st;
  if (fcntl(fd, F_GETFD) == -1 || fstat(fd, &st) != 0) {
    facts.err = EBADF;
    facts.what = "not open";
    return facts;
  }
  if (S_ISSOCK(st.st_mode)) {
    facts.what = "a socket";
  } else if (S_ISFIFO(st.st_mode)) {
    facts.what = "a pipe";
  } else if (S_ISREG(st.st_mode)) {
    facts.what = "a file";
    facts.problem = "a file, where no caller can be";
  } else if (S_ISDIR(st.st_mode)) {
    facts.what = "a directory";
    facts.problem = "a directory, where no caller can be";
  } else if (S_ISCHR(st.st_mode) && isatty(fd)) {
    const char* name = ttyname(fd);
    std::string named = name != nullptr ? std::string(" (") + name + ")" : "";
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) == 0) {
      bool carrier = (status & TIOCM_CD) != 0;
      facts.what =
          "a serial line" + named + ", carrier " + (carrier ? "on" : "off");
      if (!carrier) facts.problem = "no carrier: nobody is on the line";
    } else {
      facts.what = "a terminal" + named;
    }
  } else {
    facts.what = "a device that is not a terminal";
    facts.problem = "a device that is not a terminal, where no caller can be";
  }
  return facts;
}

LineFacts DescribeStdio() {
  LineFacts in = DescribeDescriptor(0), out = DescribeDescriptor(1);
  LineFacts facts;
  facts.err = in.err != 0 ? in.err : out.err;
  facts.what = "standard input: " + in.what + "; standard output: ";
  std::vector<DeviceIdentity> ids = IdentitiesOfLine("stdio");
  bool same = in.err == 0 && out.err == 0 && ids[0].known && ids[1].known &&
              MaybeSame(ids[0], ids[1]);
  facts.what += same ? "the same" : out.what;
  if (!in.problem.empty()) {
    facts.problem = "standard input is " + in.problem;
  } else if (!out.problem.empty()) {
    facts.problem = "standard output is " + out.problem;
  }
  return facts;
}

LineFacts DescribePath(const std::string& path) {
  LineFacts facts;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    facts.err = errno;
    facts.what = errno == ENOENT ? "no such device" : "cannot be looked at";
    return facts;
  }
  if (S_ISDIR(st.st_mode)) {
    facts.err = EISDIR;
    facts.what = "a directory";
    return facts;
  }
  if (S_ISSOCK(st.st_mode)) {
    facts.err = ENXIO;  // open(2) cannot take a socket
    facts.what = "a socket, which a device path cannot open";
    return facts;
  }
  if (access(path.c_str(), R_OK | W_OK) != 0) {
    facts.err = errno;
    facts.what = "not readable and writable by this user";
    return facts;
  }
  const std::string rw = ", readable and writable";
  if (S_ISREG(st.st_mode)) {
    facts.what = "a file" + rw;
    facts.problem = "a file, where no caller can be";
  } else if (S_ISFIFO(st.st_mode)) {
    facts.what = "a named pipe" + rw;
  } else if (!S_ISCHR(st.st_mode)) {
    facts.what = "a device that is not a terminal";
    facts.problem = "a device that is not a terminal, where no caller can be";
  } else if (PseudoTerminalMajor(major(st.st_rdev))) {
    facts.what = "a pseudo-terminal" + rw;
  } else {
    std::string kind = CharacterDeviceClass(st.st_rdev);
    if (kind == "serial") {
      facts.what = "a serial port" + rw + "; " + kCarrierNotRead;
    } else if (kind == "tty") {
      facts.what = "a terminal" + rw;
    } else if (kind == "?") {
      facts.what = "a character device" + rw + "; " + kCarrierNotRead;
    } else {
      facts.what = "a device that is not a terminal";
      facts.problem = "a device that is not a terminal, where no caller can be";
    }
  }
  return facts;
}

}  // namespace

LineFacts DescribeLine(const std::string& name) {
  LineFacts facts;
  if (name.empty()) {
    facts.what = "the null port: nothing is sent or received";
    return facts;
  }
  if (name == "stdio") return DescribeStdio();
  if (name.compare(0, 3, "fd:") == 0) {
    int fd;
    if (!ParseDescriptor(name.substr(3), &fd)) {
      facts.err = EINVAL;
      facts.what = "not a descriptor number";
      return facts;
    }
    facts = DescribeDescriptor(fd);
    facts.what = "descriptor " + std::to_string(fd) + ": " + facts.what;
    return facts;
  }
  if (name.compare(0, 4, "tcp:") == 0) {
    facts.what = "a TCP connection to " + name.substr(4) +
                 ", not tried: the check connects to nothing";
    return facts;
  }
  if (name.compare(0, 5, "unix:") == 0) {
    struct stat st;
    std::string path = name.substr(5);
    std::string there = stat(path.c_str(), &st) != 0 ? "not there"
                        : S_ISSOCK(st.st_mode)       ? "a socket"
                                                     : "not a socket";
    facts.what = "a Unix socket " + path + " (" + there +
                 "), not tried: the check connects to nothing";
    return facts;
  }
  return DescribePath(name);
}

std::vector<DeviceIdentity> IdentitiesOfLine(const std::string& name) {
  if (name.empty() || name.compare(0, 4, "tcp:") == 0 ||
      name.compare(0, 5, "unix:") == 0) {
    return {};
  }
  if (name == "stdio") {
    return {IdentityOfDescriptor(0), IdentityOfDescriptor(1)};
  }
  if (name.compare(0, 3, "fd:") == 0) {
    int fd;
    if (!ParseDescriptor(name.substr(3), &fd)) return {};
    std::vector<DeviceIdentity> ids = {IdentityOfDescriptor(fd)};
    if (fd == 0 || fd == 1) {
      ids.push_back(IdentityOfDescriptor(0));
      ids.push_back(IdentityOfDescriptor(1));
    }
    return ids;
  }
  return {IdentityOfPath(name)};
}

}  // namespace platform
