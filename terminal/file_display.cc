#include "terminal/file_display.h"

#include <algorithm>
#include <cstdint>

#include "base/failure.h"
#include "base/session_record.h"
#include "base/text.h"
#include "base/time_and_files.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"
#include "terminal/prompts.h"

namespace {

constexpr int kLinesPerPage = 21;
constexpr int kKindTestLines = 3;
constexpr char kEndOfFile = '\x1a';
// A screen file is read and sent this many bytes at a time, so that the
// door's memory does not grow with the file.
constexpr int64_t kChunk = 64 * 1024;

// Reads a screen file a chunk at a time from the start. Fails the door on a
// read error.
class ChunkReader {
 public:
  explicit ChunkReader(const std::string& name) : name_(name) {}
  // The next piece of the file; false at its end.
  bool Next(std::string* chunk) {
    if (done_) return false;
    FailOnErrno(platform::TheFiles().ReadAt(name_, offset_, kChunk, chunk));
    offset_ += static_cast<int64_t>(chunk->size());
    if (static_cast<int64_t>(chunk->size()) < kChunk) done_ = true;
    return !chunk->empty();
  }

 private:
  const std::string& name_;
  int64_t offset_ = 0;
  bool done_ = false;
};

// What the file holds before its Ctrl-Z, as far as the door needs to know
// before it sends anything: whether it has a line at all, and whether one of
// its first three lines holds "[s" (an ANSI screen).
struct Kind {
  bool has_lines = false;
  bool ansi = false;
};

Kind KindOf(const std::string& name) {
  Kind kind;
  ChunkReader reader(name);
  std::string chunk;
  int line_ends = 0;
  char previous = '\0';
  while (reader.Next(&chunk)) {
    for (char c : chunk) {
      if (c == kEndOfFile) return kind;
      kind.has_lines = true;
      if (previous == '[' && c == 's') {
        kind.ansi = true;
        return kind;
      }
      if (c == '\n' && ++line_ends == kKindTestLines) return kind;
      previous = c;
    }
  }
  return kind;
}

// Cuts a screen file into lines as the door's text files are read (LF or
// CR LF ends a line, a Ctrl-Z ends the file) without holding a whole line:
// each line's text goes to `text` in pieces, and `end` follows its last
// piece. `end` returns false to stop.
template <typename Text, typename End>
void EachLine(const std::string& name, Text text, End end) {
  ChunkReader reader(name);
  std::string chunk;
  std::string piece;
  bool in_line = false;    // bytes read since the last line end
  bool held_cr = false;    // a CR that a LF may yet drop
  for (bool more = reader.Next(&chunk); more; more = reader.Next(&chunk)) {
    size_t stop = chunk.find(kEndOfFile);
    bool last = stop != std::string::npos;
    if (!last) stop = chunk.size();
    size_t from = 0;
    while (from < stop) {
      size_t nl = chunk.find('\n', from);
      if (nl == std::string::npos || nl > stop) nl = stop;
      if (nl > from) {
        // A CR held from the chunk before belongs to this line's text.
        piece.assign(held_cr ? "\r" : "");
        held_cr = false;
        size_t to = nl;
        if (chunk[to - 1] == '\r') {
          --to;
          held_cr = true;
        }
        piece.append(chunk, from, to - from);
        if (!piece.empty()) text(piece);
        in_line = true;
      }
      if (nl == stop) break;
      held_cr = false;  // the CR before a LF is not part of the line
      in_line = false;
      if (!end()) return;
      from = nl + 1;
    }
    if (last) break;
  }
  if (held_cr) text(std::string("\r"));
  if (in_line || held_cr) end();
}

// Gathers what goes to the caller so that the line is written in pieces of
// up to kChunk bytes rather than a line at a time.
class PortBuffer {
 public:
  PortBuffer() { out_.reserve(kChunk); }
  void Add(const std::string& bytes) {
    out_ += bytes;
    if (static_cast<int64_t>(out_.size()) >= kChunk) Flush();
  }
  void Flush() {
    if (out_.empty()) return;
    PortSend(out_);
    out_.clear();
  }

 private:
  std::string out_;
};

// Whether the file goes to the local screen: the drop file has it on and a
// console may still draw it. A headless door spares the model the file.
bool LocalScreenShown() {
  return Session.ScreenOn == -1 && platform::TheConsole().Draws();
}

void ShowAnsiScreen(const std::string& name) {
  SessionRecord& s = Session;
  platform::Screen& screen = platform::TheScreen();
  bool local = LocalScreenShown();
  bool remote = s.LocalMode == 0;
  int64_t lines = 0;
  // Each piece goes to the caller first and then to the local screen, so
  // that the line carries it while the screen takes it in.
  std::string out;
  out.reserve(kChunk);
  auto flush = [&] {
    if (out.empty()) return;
    if (remote) PortSend(out);
    if (local) screen.ConsWrite(out);
    out.clear();
  };
  EachLine(
      name,
      [&](const std::string& piece) {
        out += piece;
        if (static_cast<int64_t>(out.size()) >= kChunk) flush();
      },
      [&] {
        ++lines;
        return true;
      });
  flush();
  if (remote) PortSend(std::string(1, '\0'));
  if (local) screen.ConsWrite("\r\n");
  s.CursorRow = static_cast<int16_t>(std::min<int64_t>(lines, 32767));
}

void ShowTextLines(const std::string& name) {
  SessionRecord& s = Session;
  platform::Screen& screen = platform::TheScreen();
  int page = 1;
  bool line_started = false;
  PortBuffer port;
  auto start_line = [&] {
    if (line_started) return;
    line_started = true;
    if (LocalScreenShown()) screen.SetColor(15, 0);
  };
  EachLine(
      name,
      [&](const std::string& piece) {
        start_line();
        if (LocalScreenShown()) screen.ConsWrite(piece);
        if (s.LocalMode == 0) port.Add(piece);
      },
      [&] {
        start_line();
        line_started = false;
        if (LocalScreenShown()) screen.ConsWrite("\r\n");
        if (s.LocalMode == 0) port.Add(std::string(1, '\0') + s.Crlf);
        if (s.CursorRow < 32767) ++s.CursorRow;
        s.CursorCol = 1;
        if (++page == kLinesPerPage + 1) {
          port.Flush();
          MorePrompt();
          if (UpperCase(s.InputLine) == "E") return false;
          page = 1;
          ClearScreen(0);
        }
        return true;
      });
  port.Flush();
}

}  // namespace

void ShowFile(const std::string& name) {
  std::string copy = name;
  ShowFile(copy);
}

void ShowFile(std::string& name) {
  name = TrimBlanks(name);
  if (FileExists(name) == 0) {
    NewLines(1);
    ShowText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    Delay(2);
    return;
  }
  ClearScreen(0);
  Kind kind = KindOf(name);
  if (!kind.has_lines) Fail(62);
  if (kind.ansi) {
    ShowAnsiScreen(name);
  } else {
    ShowTextLines(name);
  }
}
