#include <csignal>

#include "platform/line.h"

namespace platform {

namespace {
volatile std::sig_atomic_t g_carrier_event = 0;
// Only ever raised from one signal handler at a time (SIGHUP and SIGTERM
// block each other) or from the door's own thread.
volatile unsigned long g_carrier_events = 0;
}  // namespace

void RaiseCarrierEvent() {
  g_carrier_event = 1;
  g_carrier_events = g_carrier_events + 1;
}
bool CarrierEventRaised() { return g_carrier_event != 0; }
void ClearCarrierEvent() { g_carrier_event = 0; }
unsigned long CarrierEventCount() { return g_carrier_events; }

}  // namespace platform
