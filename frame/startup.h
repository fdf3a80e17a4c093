#ifndef QUORVANE_FRAME_STARTUP_H_
#define QUORVANE_FRAME_STARTUP_H_

#include <string>

#include "dropfiles/line_file.h"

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

// What ReadSession read besides what it put in Session.
struct SessionReading {
  // The configuration file as the command tail names it (upper-cased,
  // trimmed), and its lines; both empty for LOCAL.
  std::string config_path;
  LineTable config;
  // The drop file calls the session local (LOCAL is not on the command
  // line).
  bool local_by_drop_file = false;
  // ... and standard input is a terminal, a socket or a pipe: the caller is
  // taken to be there (the line is redirected to "stdio").
  bool caller_on_stdio = false;
};

// The reading part of StartSession, every step as a visit takes it: the
// command tail, the configuration file, the drop file (its reader may
// redirect the line: a DOOR32.SYS handle), the first name, LocalMode and
// where the caller is (Line::Redirect("stdio") for a drop file's local
// session with a caller on standard input). Fills Session. Opens no line,
// draws no status line, clears nothing and writes no file; its stops and
// failures are StartSession's (the messages on the local screen, the
// failure reports, ProgramEnd). `*reading` holds what was read when it
// stops as well.
void ReadSession(SessionReading* reading);

// What opening the caller's line is, in words, for a failure report: "open
// the caller's line COM1 (/dev/ttyS0)".
std::string OpeningTheLine();

#endif  // QUORVANE_FRAME_STARTUP_H_
