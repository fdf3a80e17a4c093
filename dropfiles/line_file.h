#ifndef QUORVANE_DROPFILES_LINE_FILE_H_
#define QUORVANE_DROPFILES_LINE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/time_and_files.h"
#include "base/session_record.h"
#include "base/text_file.h"

// The rules every line drop file shares: how it is read into a table of
// lines, how its values are converted, and how it is written back.

// Lines numbered from 1; a line past the end of the file reads as "".
class LineTable {
 public:
  LineTable() = default;
  explicit LineTable(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::string& operator[](int n) const;
  int count() const { return static_cast<int>(lines_.size()); }

 private:
  std::vector<std::string> lines_;
};

enum class AtEnd {
  kStop,   // a short file is read as far as it goes
  kFail,   // reading past the end is a failure (code 62, "Input Past End")
};
enum class Blanks { kTrim, kKeep };

// The longest line ReadLineFile keeps, in bytes, and the most it keeps of a
// file's lines in all: far beyond any line or file a BBS writes (a path, a
// name, a number a line), and a few MiB of memory whatever the file holds.
constexpr size_t kMaxLineBytes = size_t{1} << 20;
constexpr size_t kMaxTextBytes = size_t{4} << 20;

// Reads up to `capacity` lines of the drop file `path` (resolved DOS-style)
// by the text-file rules (base/text_file.h), reading no further than those
// lines: what follows them is never read. A longer line reads as its first
// kMaxLineBytes bytes, and once the lines read hold kMaxTextBytes, the lines
// after them read as what is left of that (nothing); the rest of a cut line,
// up to its line end, is passed over (read, not kept) and the next line is
// the one after that line end. Fails with the errno's code when the file
// cannot be read, and with 62 when `at_end` is kFail and the file has fewer
// lines.
LineTable ReadLineFile(const std::string& path, int capacity, AtEnd at_end,
                       Blanks blanks);

// The frame of a line reader: sets DropKind, puts `location` in force for
// everything `body` does (library failures included), and first checks that
// Session.DropPath exists: when it does not, "Error reading System File!!"
// is shown at row 19, column 20 in light red, the door pauses 4 seconds and
// fails with 53.
template <typename F>
void RunLineReader(int16_t kind, int16_t location, F&& body);

// The frame of a writer: `location` in force while `body` runs.
template <typename F>
void RunWriter(int16_t location, F&& body) {
  Trap trap(location);
  Trapped(body);
}

// Writes the lines, each ended by CR LF, as the new contents of `path`
// (written beside it and renamed over it). Fails with the errno's code.
void WriteLineFile(const std::string& path, const std::vector<std::string>& lines);

// "Y" exactly.
inline bool YFlag(const std::string& line) { return line == "Y"; }
// A flag as a Y/N line.
inline std::string YesNo(bool flag) { return flag ? "Y" : "N"; }
// HH:MM to minutes: the value of the first two characters x 60 plus the
// value of the last two.
int16_t HhMmToMinutes(const std::string& text);
// The first five characters of the clock's time, "hh:mm".
std::string ClockHhMm();

// Shows the missing-file message and fails with 53 (see RunLineReader).
[[noreturn]] void FailMissingDropFile();

template <typename F>
void RunLineReader(int16_t kind, int16_t location, F&& body) {
  Session.DropKind = kind;
  Trap trap(location);
  Trapped([&] {
    if (FileExists(Session.DropPath) == 0) FailMissingDropFile();
    body();
  });
}

#endif  // QUORVANE_DROPFILES_LINE_FILE_H_
