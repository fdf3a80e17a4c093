#ifndef QUORVANE_BASE_TEXT_FILE_H_
#define QUORVANE_BASE_TEXT_FILE_H_

#include <string>
#include <vector>

// How the door reads a text file (a drop file, a screen file): CR LF or LF
// end a line (a CR before LF is dropped), Ctrl-Z ends the file, and a last
// line without a line end still counts. At most `capacity` lines are taken.
std::vector<std::string> SplitLines(const std::string& data, size_t capacity);

#endif  // QUORVANE_BASE_TEXT_FILE_H_
