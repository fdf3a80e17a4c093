#ifndef QUORVANE_PLATFORM_CONSOLE_POSIX_H_
#define QUORVANE_PLATFORM_CONSOLE_POSIX_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/console.h"

struct screen;  // the curses screen, kept out of this header

namespace platform {

// The sysop's console on a real terminal, drawn with curses. Only one is
// open at a time. While it is open the terminal is in raw mode; the
// destructor, the end of the process (exit, std::terminate) and a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) all give the terminal back as
// it was found: the console registers it with the terminal guard
// (terminal_guard_posix.h) while it is open.
//
// The class is one, its rooms are four, each with its header:
// console_posix.cc opens the terminal, follows its size and releases it;
// console_frame_posix.cc draws the frames (Present); console_keys_posix.cc
// reads and maps the keys (ReadKey); console_shell_posix.cc runs the
// sysop's shell (RunShell leaves curses around it).
class CursesConsole : public Console {
 public:
  // Takes the terminal `device` (a path such as /dev/pts/3; "" means the
  // terminal on standard input and output). Gives a NullConsole when there
  // is no such terminal, its type ($TERM) is not given or cannot place the
  // cursor, or a console is already open; a type the machine has no
  // description for is opened with the nearest one the program carries
  // (TerminfoFallback). A terminal of any size is taken,
  // up to 65535 a side, from the start or as it changes: its size is the
  // kernel's for it (not LINES and COLUMNS from the environment, which count
  // only for a terminal whose size the kernel does not know). Curses is told
  // at most 1000 a side. Sets the process locale from the environment
  // (numbers stay in the C form); with no locale set at all, the terminal is
  // taken to speak UTF-8. Install the door's SIGTERM handler first: curses
  // takes SIGINT, SIGTERM and SIGTSTP where they still have their default
  // action.
  static std::unique_ptr<Console> Open(const std::string& device);
  ~CursesConsole() override;
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  // Brings the terminal up to date with `screen` when its generation moved
  // since the last call or a different screen is given: only the cells that
  // differ from what was drawn last are drawn again (through the CP437
  // table), then the cursor, all in one write to the terminal, with the
  // terminal's own capabilities (cursor address, colours, bold, blink,
  // reverse) and a colour or cursor move sent only where it changes; curses
  // itself only clears the terminal. On a terminal that scrolls when its
  // last cell is written, that cell is left as it is. After the shell, or
  // when the terminal changed size, the whole terminal is drawn anew. A
  // terminal smaller than 80x25 shows the screen's top-left corner that
  // fits, and on the row below it (its last row) a note of its size and the
  // size the screen needs; the cursor is hidden while it stands outside
  // what is shown. A terminal larger than 80x25 shows the screen at its
  // top-left, blank around it.
  void Present(const Screen& screen) override;
  // Maps the terminal's keys to the PC's codes: arrows, Home, F3-F10 as 0
  // and the scan code; ESC then x or n (Alt-X, Alt-N) as 0 and 2Dh or 31h;
  // a lone ESC as 27; Enter as 13; Backspace and Delete-left as 8; other
  // characters as their CP437 code (those with none are dropped). May hold
  // keys already taken from KeyFd(): call it until it gives "" before
  // waiting on the descriptor. Once it has found no key, it looks at the
  // terminal again only after KeyFd() has been asked for (to wait on: a key
  // typed in between wakes that wait at once). A terminal found hung up (its
  // window closed, its line dropped) is let go: the console closes it and is
  // headless from then on (no keys, no KeyFd, nothing drawn, no shell).
  std::string ReadKey() override;
  // Readable when a key has come, the terminal hung up or changed size; -1
  // once the console is headless.
  int KeyFd() const override;
  // After a wait that found KeyFd() with nothing to read, ReadKey gives ""
  // without looking, as after a look that found nothing.
  void KeyFdQuiet() override { looked_empty_ = true; }
  // Leaves curses, runs $SHELL (else /bin/sh) on the terminal and waits for
  // it, ignoring SIGINT and SIGQUIT meanwhile; then takes the terminal back
  // and redraws it at the next Present. The shell's standard input, output
  // and error are the terminal, and it inherits no other descriptor of the
  // door's. On another terminal than the door's own, the shell runs in a
  // session of its own with that terminal as its controlling terminal (when
  // no other session holds it), so that it is the terminal's foreground job.
  // A shell that cannot be started changes nothing.
  void RunShell() override;
  bool Draws() const override { return screen_ != nullptr; }

  // How many cells Present has drawn since the console opened.
  uint64_t cells_drawn() const { return cells_drawn_; }

  // Gives the terminal back if a console is open; safe to call twice.
  static void RestoreTerminal();

 private:
  CursesConsole() = default;

  // Opening, size and release (console_posix.cc).
  // Gives the terminal back and closes it; the console is headless after.
  void Release();
  // Puts the terminal's descriptor and the size wake-up in the key set.
  void WatchKeys();
  // Takes the terminal's current size when it may have changed (always
  // with `ask`); true (and a whole redraw due) when it did.
  bool FollowSize(bool ask = false);
  // Whether a change of size has come that FollowSize has not taken.
  static bool SizeChangePending();

  // Keys (console_keys_posix.cc).
  // Sets the current curses screen up for ReadKey: function keys decoded
  // (keypad), reads that never wait, a short ESC delay (25 ms), and the key
  // sequences that terminals send whether or not their description names
  // them (normal and application cursor modes, the Linux console's function
  // keys, the VT220 editing keys) defined where it does not.
  static void SetUpKeys();
  // The next key event from curses, a key pushed back first; and what the
  // door gets for it ("" for none; a resize asks for a whole redraw).
  int NextEvent(int* code, bool* function_key);
  std::string MapEvent(int code, bool function_key);

  // Drawing frames (console_frame_posix.cc).
  // Learns, once at open, what Present sends: each CP437 code in the
  // terminal's characters and the capabilities it draws with.
  void LearnTerminal();
  // Add to the frame being built: a cursor move to (row, col), from 0,
  // unless the cursor is there; the sequences that show `attr`, unless it
  // is in force.
  void MoveTo(int row, int col);
  void SetLook(uint8_t attr);
  // Adds `n` bytes to the frame being built.
  void Add(const char* bytes, size_t n) {
    if (frame_size_ + n > frame_room_) Grow(n);
    std::memcpy(frame_.get() + frame_size_, bytes, n);
    frame_size_ += n;
  }
  void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
  // Makes room in the frame for `n` bytes more than it holds.
  void Grow(size_t n);
  // Writes the frame built to the terminal and empties it.
  void SendFrame();

  // The curses screen, current from Open to Release: only one console is
  // open at a time, and nothing else makes another screen current.
  struct screen* screen_ = nullptr;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  int fd_ = -1;         // the terminal's descriptor
  int key_fd_ = -1;     // epoll set of the terminal and the size wake-up
  int rows_ = 0, cols_ = 0;  // the terminal's size as last drawn
  bool own_terminal_ = false;  // the door's controlling terminal: SIGWINCH
  std::string device_;  // the terminal's path, "" for standard I/O
  std::string old_locale_;
  int colors_ = 0;  // 16, 8 or 0 (monochrome)
  const Screen* drawn_ = nullptr;
  uint64_t drawn_generation_ = 0;
  Cell drawn_cells_[Screen::kRows][Screen::kCols];  // what the terminal shows
  uint64_t cells_drawn_ = 0;
  bool redraw_ = true;
  int cursor_shown_ = -1;     // what curs_set was last given
  bool pushed_back_ = false;  // a key read after ESC, kept for later
  int pushed_code_ = 0;
  bool pushed_function_ = false;
  bool curses_may_hold_ = true;  // keys read by curses but not yet given
  mutable bool looked_empty_ = false;  // no key since KeyFd() was asked
  // What Present draws with (LearnTerminal) and the frame it builds.
  // Each CP437 code in the terminal's characters: its bytes (at most 7;
  // those past its size are not drawn) and their number.
  struct Glyph {
    char bytes[7];
    uint8_t size;
  };
  static_assert(sizeof(Glyph) == 8, "a glyph is copied as one word");
  Glyph glyphs_[256];
  // How each PC attribute is shown: its modes (bold, blink, reverse) and
  // its colour numbers (-1: none, on a terminal without colours).
  struct Look {
    uint8_t modes = 0;
    int8_t fg = -1, bg = -1;
  };
  Look look_of_[256];
  std::string sgr0_, bold_, blink_, rev_, cup_;
  // The cursor address in the form ANSI terminals have (text, a number,
  // text, a number, text, with %i counting from 1): its three texts, what
  // is added to each number, and whether the column comes first. Any other
  // form is expanded for each move.
  bool cup_plain_ = false;
  std::string cup_text_[3];
  int cup_add_ = 0;
  bool cup_column_first_ = false;
  std::string setaf_[16], setab_[8];
  std::string looks_[256];  // each attribute's look from sgr0_ on, built once
  bool bottom_right_scrolls_ = false;  // automatic margins, no delayed wrap
  std::unique_ptr<char[]> frame_;
  size_t frame_size_ = 0, frame_room_ = 0;
  // The terminal's cursor (-1: not known) and the attribute in force.
  int at_row_ = -1, at_col_ = -1;
  uint8_t look_ = 0x07;
  bool look_known_ = false;
};

// The sysop's console as the door's settings ask: `setting` is the value of
// VELMARCH_CONSOLE ("" when unset). "none" runs headless; a device path
// draws on that terminal; "" draws on the terminal on standard input and
// output when both are terminals and are not the caller's line
// (`stdio_is_callers_line`), and otherwise runs headless. Headless is a
// NullConsole.
std::unique_ptr<Console> OpenLocalConsole(const std::string& setting,
                                          bool stdio_is_callers_line);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_POSIX_H_
