#ifndef QUORVANE_DROPFILES_DISPATCH_H_
#define QUORVANE_DROPFILES_DISPATCH_H_

#include "dropfiles/line_file.h"

// Picks the drop-file kind from the end of Session.DropPath (already trimmed
// and upper-cased) and runs its reader. `config` is the door's configuration
// file, `next_line` the number of its next unread line (5): a GTUSER.BBS
// session takes the port and node from lines 5 and 6. A name of no known
// kind shows the configuration error on the local screen and ends the
// program.
void SelectDropReader(const LineTable& config, int next_line);

// Writes the drop file back with the writer of Session.DropKind; kinds that
// are only read write nothing. An unknown kind shows "Error writing System
// File!!" with the banner, waits 4 seconds and returns.
void WriteDropFile();

#endif  // QUORVANE_DROPFILES_DISPATCH_H_
