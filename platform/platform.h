#ifndef QUORVANE_PLATFORM_PLATFORM_H_
#define QUORVANE_PLATFORM_PLATFORM_H_

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform {

// The services the door runs on. main installs the Linux ones; tests install
// fakes. None of the pointers is owned here.
struct Services {
  Clock* clock = nullptr;
  Line* line = nullptr;
  Console* console = nullptr;
  FileSystem* files = nullptr;
  System* system = nullptr;
  Screen* screen = nullptr;  // the local screen model the console draws
};

void Install(const Services& services);
const Services& Installed();

inline Clock& TheClock() { return *Installed().clock; }
inline Line& TheLine() { return *Installed().line; }
inline Console& TheConsole() { return *Installed().console; }
inline FileSystem& TheFiles() { return *Installed().files; }
inline System& TheSystem() { return *Installed().system; }
inline Screen& TheScreen() { return *Installed().screen; }

}  // namespace platform

#endif  // QUORVANE_PLATFORM_PLATFORM_H_
