#ifndef QUORVANE_FUZZ_STARTUP_SUPPORT_H_
#define QUORVANE_FUZZ_STARTUP_SUPPORT_H_

#include "fuzz/fuzz_support.h"

namespace fuzz {

// Drop-file kinds 1 to kKinds.
constexpr int kKinds = 12;

// Runs StartSession with the command tail "QRV.CFG" and checks its end:
// failure reports only from `allowed`, and a session that starts has a
// drop-file kind, is local exactly when the connect speed says LOCAL, and has
// its line open and watched when it is not local.
void CheckStartSession(const Outcomes& allowed);

}  // namespace fuzz

#endif  // QUORVANE_FUZZ_STARTUP_SUPPORT_H_
