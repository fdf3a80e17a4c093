#ifndef QUORVANE_BASE_TEXT_FILE_H_
#define QUORVANE_BASE_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the door reads a text file (a drop file, the configuration, a screen
// file): CR LF or LF end a line (a CR before LF is dropped), Ctrl-Z ends the
// file, and a last line without a line end still counts.

// Takes a text file's lines as its bytes arrive, a piece at a time, and keeps
// only what it takes: at most `capacity` lines, each of at most `max_line`
// bytes, and at most `max_total` bytes of them in all. A longer line is cut
// to its first `max_line` bytes (counted after a CR before its LF is
// dropped), and once the lines kept hold `max_total` bytes, each line after
// that is cut to what is left of them (nothing); the rest of a cut line, up
// to its line end, is passed over, so the lines after it keep their numbers.
// Memory therefore stays within about `max_total` bytes, whatever the file
// holds.
class TextLines {
 public:
  // A bound that cuts nothing.
  static constexpr size_t kUnbounded = SIZE_MAX;

  TextLines(size_t capacity, size_t max_line, size_t max_total = kUnbounded);

  // Takes the next `size` bytes of the file. Returns false once no further
  // byte can change the lines (the capacity is reached, a Ctrl-Z came, or
  // the last line the capacity allows is cut already): the reader stops
  // there. Bytes given after that are ignored.
  bool Take(const char* data, size_t size);

  // The lines taken, a last line without a line end among them. Call once,
  // after the last Take.
  std::vector<std::string> Finish();

 private:
  void Keep(const char* data, size_t size);
  void EndLine();
  void Cut();

  size_t capacity_;
  size_t max_line_;
  size_t kept_limit_;  // bytes of a line kept: max_line_ and a possible CR
  size_t total_left_;  // bytes that may still be kept
  std::vector<std::string> lines_;
  std::string line_;       // the line under way, its first bytes
  size_t line_bytes_ = 0;  // every byte of the line under way, kept or not
  bool done_ = false;
};

// The lines of a whole file held in memory, at most `capacity`, none cut.
std::vector<std::string> SplitLines(const std::string& data, size_t capacity);

#endif  // QUORVANE_BASE_TEXT_FILE_H_
