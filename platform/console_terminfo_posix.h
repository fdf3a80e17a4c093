#ifndef QUORVANE_PLATFORM_CONSOLE_TERMINFO_POSIX_H_
#define QUORVANE_PLATFORM_CONSOLE_TERMINFO_POSIX_H_

#include <string>

// What the sysop's console asks of the terminal's description (terminfo)
// and tells curses of the terminal's size: the helpers its opening
// (console_posix.cc) and its drawing (console_frame_posix.cc) share. All work
// on the curses screen and terminal that are current (set_term); none draws,
// opens or releases anything.

namespace platform {

// The most rows or columns curses is told a terminal has (1000), and a side
// cut to it.
int CursesSide(int side);

// Curses looks at the terminal's size itself when it opens the terminal and
// at its first refresh after the shell: the kernel's size, overridden by
// LINES and COLUMNS in the environment. For the lifetime of this scope those
// two are the size given (a side of 0: the environment's own), within what
// curses holds; then they are as they were.
class CursesSizeScope {
 public:
  CursesSizeScope(int rows, int cols) {
    Set(&lines_, rows);
    Set(&columns_, cols);
  }
  ~CursesSizeScope() {
    Restore(columns_);
    Restore(lines_);
  }
  CursesSizeScope(const CursesSizeScope&) = delete;
  CursesSizeScope& operator=(const CursesSizeScope&) = delete;

 private:
  struct Saved {
    explicit Saved(const char* variable) : name(variable) {}
    const char* name;
    bool changed = false, had = false;
    std::string value;
  };
  static void Set(Saved* saved, int side);
  static void Restore(const Saved& saved);
  Saved lines_{"LINES"}, columns_{"COLUMNS"};
};

// A terminfo string capability of the current terminal, "" when it has
// none.
std::string Capability(const char* name);

// A capability's string without its padding marks ("$<5>", "$<2*/>"): the
// delays they ask for are for terminals on slow serial lines, which a
// sysop's terminal is not.
std::string WithoutPadding(const std::string& cap);

// Starts the current terminal's colours and says how many the PC's are shown
// in: 16, 8 (the bright ones as bold) or 0 (bold and reverse video only).
// The console sets them with the ANSI-ordered capabilities; curses's own
// clear leaves black.
int SetUpColors();

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_TERMINFO_POSIX_H_
