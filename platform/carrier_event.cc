#include <csignal>

#include "platform/line.h"

namespace platform {

namespace {
volatile std::sig_atomic_t g_carrier_event = 0;
}

void RaiseCarrierEvent() { g_carrier_event = 1; }
bool CarrierEventRaised() { return g_carrier_event != 0; }
void ClearCarrierEvent() { g_carrier_event = 0; }

}  // namespace platform
