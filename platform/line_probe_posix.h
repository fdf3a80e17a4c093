#ifndef QUORVANE_PLATFORM_LINE_PROBE_POSIX_H_
#define QUORVANE_PLATFORM_LINE_PROBE_POSIX_H_

#include <string>
#include <vector>

#include "platform/device_posix.h"
#include "platform/setup_probe.h"

namespace platform {

// Describes the line `name` as VELMARCH_COMn, DOOR32.SYS or the door's
// redirect names it:
// - "stdio" and "fd:N" by fstat on the descriptors (a terminal, a socket, a
//   pipe, a file, not open); a terminal's modem lines are read on the
//   descriptor the door already holds, which changes nothing on the line;
// - a device path by stat and access (there, a character device, which
//   kind, readable and writable by this user). A serial port is never
//   opened: opening one raises its DTR and the last close may drop it, so
//   its carrier is not read, and `what` says so;
// - "tcp:HOST:PORT" and "unix:PATH" by what they name, without connecting
//   (a connection the BBS would take for the door's);
// - "" as the null port.
// Reads nothing from a line and writes nothing.
LineFacts DescribeLine(const std::string& name);

// The identities of the line `name` as a session would hold it, for
// telling whether another descriptor or terminal is that line: standard
// input and output for "stdio", the descriptor for "fd:N" (with standard
// input and output when N is 0 or 1), the device for a path; none for a
// connection ("tcp:", "unix:", whose socket would be new) and the null
// port.
std::vector<DeviceIdentity> IdentitiesOfLine(const std::string& name);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_LINE_PROBE_POSIX_H_
