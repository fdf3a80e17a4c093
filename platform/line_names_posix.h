#ifndef QUORVANE_PLATFORM_LINE_NAMES_POSIX_H_
#define QUORVANE_PLATFORM_LINE_NAMES_POSIX_H_

#include <string>

// The caller's line by name: which line each port names, and how each kind
// of name opens ("stdio", "fd:N", "tcp:HOST:PORT" with its bound on the
// connect, "unix:PATH", a device path). Nothing here changes a descriptor's
// modes or flags: the driver (line_posix.h) takes what is opened here.

namespace platform {

// The descriptor number of an "fd:N" line's digits (at most nine, nothing
// but digits); false for anything else.
bool ParseDescriptor(const std::string& digits, int* fd);

// True when standard input is a terminal, a socket or a pipe and standard
// output is open: where a BBS that runs a door on its standard input and
// output puts the caller.
bool StandardInputIsLine();

// The line COMn (n = `port`) is when VELMARCH_COMn is not set: "stdio" when
// StandardInputIsLine(), else "/dev/ttyS(n-1)".
std::string DefaultLineForPort(int port);

// What VELMARCH_COMn names for `port` (n = port): the variable's value when
// it is set and not empty ("stdio", "fd:N", "tcp:HOST:PORT", "unix:PATH" or
// a device path), else DefaultLineForPort(port).
std::string LineNameForPort(int port);

// Opens the line `name` names and gives its descriptors to read and to write
// (the same one but for "stdio", which is 0 and 1), and whether the door
// opened them itself (`*owned`: a connection or a device, which the door
// closes; stdio and "fd:N" are the BBS's, never closed). A device is opened
// read-write, non-blocking, close-on-exec, without becoming the controlling
// terminal. "tcp:HOST:PORT" (HOST a name or a numeric address, an IPv6 one in
// brackets) and "unix:PATH" give a connected, non-blocking socket, or fail
// when it is not made within 10 seconds (a UNIX listener whose queue is full
// is tried again within them; a hang-up signal ends the wait). Returns false,
// with errno set and the outputs but `*owned` untouched, as PosixLine::Open
// says: EBADF for stdio or a descriptor not open, EINVAL for "fd:" digits
// that are no number or a malformed connection name, ENXIO for a connection
// not made, else what open(2) or socket(2) gave.
bool OpenNamedLine(const std::string& name, int* read_fd, int* write_fd,
                   bool* owned);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_NAMES_POSIX_H_
