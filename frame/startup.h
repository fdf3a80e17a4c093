#ifndef QUORVANE_FRAME_STARTUP_H_
#define QUORVANE_FRAME_STARTUP_H_

#include <string>

// Starts the session: checks the operating system's version, reads the
// command tail (the configuration path, LOCAL, /n and %IRQ%), the door's
// configuration file and the caller's drop file, draws the status line and,
// for a caller on a line, opens the line and arms the carrier watch; then
// tells the console where the caller is (Console::LineKnown: the line's
// descriptor; kNoLine for a local session, kNoLineNamed for one whose
// DOOR32.SYS names no line), before anything is shown. Returns
// with both screens cleared and the session ready, or ends the program with
// its message (no configuration path, a drop file of no known kind, a failure
// report for a missing or short configuration file at location 10).
void StartSession();

// What opening the caller's line is, in words, for a failure report: "open
// the caller's line COM1 (/dev/ttyS0)".
std::string OpeningTheLine();

#endif  // QUORVANE_FRAME_STARTUP_H_
