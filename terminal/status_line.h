#ifndef QUORVANE_TERMINAL_STATUS_LINE_H_
#define QUORVANE_TERMINAL_STATUS_LINE_H_

#include <cstdint>

// The sysop's two status rows (24 and 25 of the local screen); nothing of
// them is ever sent to the caller.

// Recomputes the time fields (always) and, when the local screen is on,
// draws them: mode 2 only the minutes used, minutes left and clock, any
// other mode everything. A key legend that is up is wiped first and the
// call becomes a full redraw, storing 1 into `mode`.
void StatusLine(int16_t& mode);
void StatusLine(int mode);

// Shows the legend of the sysop keys on the status rows, or, when it is up,
// removes it and redraws the status line. Flips Session.HelpShown even when
// the local screen is off.
void SysopHelp();

// Paints local rows 24 and 25 with blanks in black on light grey.
void PaintStatusRows();

#endif  // QUORVANE_TERMINAL_STATUS_LINE_H_
