#ifndef QUORVANE_TERMINAL_FILE_DISPLAY_H_
#define QUORVANE_TERMINAL_FILE_DISPLAY_H_

#include <string>

// Clears both screens and shows a screen file. A file with "[s" in one of
// its first three lines is an ANSI screen: its lines are joined without line
// ends and sent in one piece followed by a NUL. Any other file is sent line
// by line (each line, NUL, CR LF) with the continue-or-exit prompt after
// every 21 lines; "E" there stops it. A missing file gives "File not found!"
// and a 2-second pause. `name` loses its leading and trailing blanks.
void ShowFile(std::string& name);
void ShowFile(const std::string& name);

#endif  // QUORVANE_TERMINAL_FILE_DISPLAY_H_
