#include "platform/console_terminfo_posix.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The most rows or columns curses is told a terminal has. Curses keeps
// sizes as short (a window of 32768 or more a side wraps to a negative size
// and crashes it), and keeps three copies of every cell (about 30 bytes
// each): a bound of 1000 is far inside short, keeps those copies under
// 100 MB, and is above any real window's rows and nearly any one's columns.
// The door draws 80x25 at the top-left whatever the size, so a window
// beyond the bound is only ever told a smaller one; curses still blanks all
// of it with the terminal's clear.
constexpr int kMostSide = 1000;

}  // namespace

int CursesSide(int side) { return std::min(side, kMostSide); }

void CursesSizeScope::Set(Saved* saved, int side) {
  const char* old = getenv(saved->name);
  if (side <= 0 && old != nullptr) side = std::atoi(old);
  if (side <= 0) return;
  saved->changed = true;
  saved->had = old != nullptr;
  if (old != nullptr) saved->value = old;
  setenv(saved->name, std::to_string(CursesSide(side)).c_str(), 1);
}

void CursesSizeScope::Restore(const Saved& saved) {
  if (!saved.changed) return;
  if (saved.had)
    setenv(saved.name, saved.value.c_str(), 1);
  else
    unsetenv(saved.name);
}

std::string Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

std::string WithoutPadding(const std::string& cap) {
  std::string out;
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      size_t end = cap.find('>', i + 2);
      if (end != std::string::npos &&
          cap.find_first_not_of("0123456789.*/", i + 2) == end) {
        i = end;
        continue;
      }
    }
    out += cap[i];
  }
  return out;
}

int SetUpColors() {
  if (!has_colors() || start_color() == ERR) return 0;
  if (Capability("setaf").empty() || Capability("setab").empty()) return 0;
  int colors = COLORS >= 16 ? 16 : COLORS >= 8 ? 8 : 0;
  if (colors != 0) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  return colors;
}

}  // namespace platform
