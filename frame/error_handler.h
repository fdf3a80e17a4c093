#ifndef QUORVANE_FRAME_ERROR_HANDLER_H_
#define QUORVANE_FRAME_ERROR_HANDLER_H_

#include <cstdint>
#include <string>

#include "base/failure.h"

// Reports a run-time failure and ends the program: the "ERROR!" banner and
// the code's message with "  Aborting......." on the local screen, a 2-second
// pause (a local key ends it), one line appended to VLMRCH.ERR, the caller's
// line released, exit code 0. No drop file is written. Nothing is sent to
// the caller. A failure to write VLMRCH.ERR is ignored.
[[noreturn]] void ErrorHandler(int16_t code, int16_t location);

// The error-log line for a failure at the given date and time (without the
// line end): "Velmarch: ERROR #  53  in Line 30  ON 12-21-2026 AT 16:20:05".
std::string ErrorLogLine(int code, int location, const std::string& date,
                         const std::string& time);

// The failure in words for the sysop's log: what failed, as the door named
// it, what the code means and the code with its location, as in
// "quorvane: cannot read the drop file /BBS/NODE1/DOOR.SYS: no such file
// (error 53 at line 30)".
std::string FailureInWords(const FailureReport& failure);

// Writes `line` to standard error, the log BBS packages keep of a door,
// unless standard error is the caller's line or, before the line is open,
// may be (platform::System::kLineNotKnown).
void LogForSysop(const std::string& line);

// Runs the door's main routine: a failure report reaching the top is
// written in words to standard error (FailureInWords, LogForSysop) and
// becomes ErrorHandler, and the end of the program (EndSession,
// ErrorHandler) comes back here. Always returns 0.
int RunDoor(void (*body)());

#endif  // QUORVANE_FRAME_ERROR_HANDLER_H_
