#ifndef QUORVANE_FRAME_CHECK_H_
#define QUORVANE_FRAME_CHECK_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/setup_probe.h"

// The door's set-up check (`quorvane --check CONFIG`): a dry run that reads
// the configuration and the drop file exactly as a visit would (the reading
// part of StartSession, ReadSession) and says, one line each, what a visit
// would find and use.

// The door's own files the check looks for, in the door directory: the
// screens a visit shows and the files it writes (besides VLMRCH.ERR and the
// drop file, which the check knows).
struct DoorFiles {
  std::vector<std::string> screens;  // "QORVAN1.ANS", ...
  std::vector<std::string> written;  // "QORVAN.DAT"
};

struct CheckReport {
  // "name: value" lines: the configuration file and its lines, the drop
  // file (as the door names it after upper-casing and %PCBDIR%, the file
  // the DOS-style lookup found, its kind), the caller, the line and why
  // it is that one, the console and why, the character set, the screens,
  // write access to the drop file's directory and to the door's files.
  // The last line is "ok" or "fault: " and the first fault in words (a
  // failure report's as FailureInWords gives them, without "quorvane: ").
  std::vector<std::string> lines;
  bool ok = false;
  // The line a visit would take ("" for a local session), so that the
  // report is never written where the caller is. When the reading stopped
  // before the line was known, COM1's line.
  std::string line_name;
  // What the reading tried that the dry run refused; nothing, since the
  // reading writes nothing and opens no line. A refused write is a fault.
  std::vector<std::string> refused_writes;
  int line_opens = 0;
};

// Runs the check with `tail` as the command tail a visit would get (the
// configuration path and what may follow it). `real` are the door's
// services: the check reads through their files and system, names lines
// with their line (never opening it) and tells the time from their clock,
// through the dry-run wrappers of platform/dry_run.h (no file written, no
// line opened, every pause passing at once); it draws on no console and
// logs nothing. `probe` answers what the services do not: what the line
// is, the console choice, write access. Installs its own services while it
// runs and puts back those installed before. Sends nothing to anyone.
CheckReport RunCheck(const std::string& tail, const platform::Services& real,
                     platform::SetupProbe& probe, const DoorFiles& door);

#endif  // QUORVANE_FRAME_CHECK_H_
