#ifndef QUORVANE_FRAME_SESSION_END_H_
#define QUORVANE_FRAME_SESSION_END_H_

#include <string>

// Ends the session: the goodbye texts when `mode` is "Y" (in any case), the
// drop file written back (not in a session started with LOCAL on the
// command line, which shows "Returning you to DOS" instead), the caller's
// line released without hanging up, and the program ended with exit code 0.
// Carrier-loss events are no longer acted on once it has begun.
[[noreturn]] void EndSession(const std::string& mode);

// A lost carrier: "Carrier lost ..." on the local screen (when it is on),
// then EndSession("N"): no goodbye, but the drop file is still written.
[[noreturn]] void CarrierLost();

// A check point of the door: runs CarrierLost when the carrier-loss event
// was raised while the watch is armed (or, in a local session, by SIGHUP or
// SIGTERM) and no end has begun.
void CarrierCheckpoint();

// The line's hold check (platform::Line::HoldCheck), asked while a send
// waits on a line the caller holds (XOFF, or a client that reads nothing).
// True, giving the send up, once the caller's time is out (MinutesLeftNow,
// recomputed here, below 2): the door then runs on to its next time check,
// which ends the session as a time-out does. Once the session is ending,
// or a keyboard time-out or the time limit has fired (its message on the
// way), true after kGoodbyeHoldSeconds in all of held texts, so that the
// drop file is still written back.
bool HeldSendGivesUp();
inline constexpr double kGoodbyeHoldSeconds = 5;

// True when the command tail holds LOCAL as a word of its own.
bool LocalCommandTail();

#endif  // QUORVANE_FRAME_SESSION_END_H_
