#ifndef QUORVANE_PLATFORM_DEVICE_POSIX_H_
#define QUORVANE_PLATFORM_DEVICE_POSIX_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// What a descriptor or a path is, as far as telling two lines apart needs.
// A terminal is known by its device number, whichever way it was opened: a
// pseudo-terminal's master and its slave, and /dev/tty and the terminal it
// stands for, are the same terminal. Anything else is known by its file
// (device and inode), so the same open file, or the same socket or pipe,
// on two descriptors is the same.
struct DeviceIdentity {
  bool known = false;     // false: it could not be told (no such file, ...)
  bool terminal = false;  // a character device: `rdev` names it
  dev_t rdev = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The identity of open descriptor `fd`; unknown when it is not open.
DeviceIdentity IdentityOfDescriptor(int fd);
// The identity of the file at `path`, without taking it: a serial port is
// never opened (opening and closing one can drop its DTR). Only /dev/tty
// and /dev/console, which stand for another terminal, are opened (no
// controlling terminal taken, not waiting) to learn which one.
DeviceIdentity IdentityOfPath(const std::string& path);

// Whether `a` and `b` may be the same line. True when either is unknown:
// in doubt they are taken to be the same.
bool MaybeSame(const DeviceIdentity& a, const DeviceIdentity& b);

// The descriptors this process holds open above standard error, in order.
std::vector<int> OpenDescriptorsAbove2();

}  // namespace platform

#endif  // QUORVANE_PLATFORM_DEVICE_POSIX_H_
