// The sysop's console, reading its keys: the table of sequences terminals
// send and the mapping to the PC's codes, in CursesConsole's ReadKey and the
// members it reads with (their contracts are in console_posix.h).

#include <curses.h>
#include <poll.h>

#include <cstdint>
#include <string>

#include "platform/console_posix.h"
#include "platform/cp437.h"

namespace platform {

namespace {

constexpr int kEscDelayMs = 25;
constexpr uint8_t kEsc = 27;

// Key strings that terminals send whether or not their terminfo entry
// names them (normal and application cursor modes, the Linux console's
// function keys, the VT220 editing keys).
const struct {
  const char* seq;
  int key;
} kExtraKeys[] = {
    {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},   {"\033[H", KEY_HOME},
    {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},
    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},   {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},
    {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)},
    {"\033[21~", KEY_F(10)}, {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
};

// The CP437 code of a character typed on the sysop's keyboard; -1 when the
// PC has none.
int ToCp437(int ch) {
  if (ch < 128) return ch;
  for (int code = 128; code < 256; ++code)
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == static_cast<char32_t>(ch))
      return code;
  return -1;
}

}  // namespace

void CursesConsole::SetUpKeys() {
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  for (const auto& k : kExtraKeys)
    if (key_defined(k.seq) == 0) define_key(k.seq, k.key);
}

int CursesConsole::NextEvent(int* code, bool* function_key) {
  if (pushed_back_) {
    pushed_back_ = false;
    *code = pushed_code_;
    *function_key = pushed_function_;
    return OK;
  }
  wint_t ch;
  int r = wget_wch(stdscr, &ch);
  // Curses may keep bytes it has read for its next key (after an ESC) only
  // when it gave one.
  curses_may_hold_ = r != ERR;
  if (r == ERR) return ERR;
  *code = static_cast<int>(ch);
  *function_key = r == KEY_CODE_YES;
  return OK;
}

std::string CursesConsole::MapEvent(int code, bool function_key) {
  if (function_key) {
    switch (code) {
      case KEY_UP:
        return keys::Extended(keys::kUp);
      case KEY_DOWN:
        return keys::Extended(keys::kDown);
      case KEY_LEFT:
        return keys::Extended(keys::kLeft);
      case KEY_RIGHT:
        return keys::Extended(keys::kRight);
      case KEY_HOME:
      case KEY_A1:
        return keys::Extended(keys::kHome);
      case KEY_ENTER:
        return "\r";
      case KEY_BACKSPACE:
        return "\b";
      case KEY_RESIZE:
        redraw_ = true;
        return "";
    }
    if (code >= KEY_F(3) && code <= KEY_F(10))
      return keys::Extended(static_cast<char>(keys::kF3 + code - KEY_F(3)));
    return "";
  }
  if (code == '\r' || code == '\n') return "\r";
  if (code == 127 || code == '\b') return "\b";
  if (code == 0) return "";  // would read as the start of an extended key
  int cp = ToCp437(code);
  if (cp < 0) return "";
  return std::string(1, static_cast<char>(cp));
}

std::string CursesConsole::ReadKey() {
  if (screen_ == nullptr) return "";
  // With no key held here or in curses, and nothing to read on the
  // terminal or the size wake-up (no key, no hang-up, no change of size),
  // there is nothing to take: curses's own look and the size asked are
  // spared (the next Present asks the size).
  if (!pushed_back_ && !curses_may_hold_ && !SizeChangePending()) {
    // A look that found nothing holds until the door asks for KeyFd() to
    // wait on: a key typed meanwhile wakes that wait at once.
    if (looked_empty_) return "";
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) {
      looked_empty_ = true;
      return "";
    }
  }
  FollowSize();
  int code;
  bool function_key;
  while (NextEvent(&code, &function_key) == OK) {
    if (!function_key && code == kEsc) {
      // Alt and a letter arrive as ESC and the letter together.
      int next;
      bool next_function;
      if (NextEvent(&next, &next_function) == OK) {
        if (!next_function && (next == 'x' || next == 'X'))
          return keys::Extended(keys::kAltX);
        if (!next_function && (next == 'n' || next == 'N'))
          return keys::Extended(keys::kAltN);
        pushed_back_ = true;
        pushed_code_ = next;
        pushed_function_ = next_function;
      }
      return "\x1b";
    }
    std::string key = MapEvent(code, function_key);
    if (!key.empty()) return key;
  }
  // A terminal that has hung up has no more keys and would wake every wait
  // at once: the console lets it go and goes on headless.
  struct pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
    Release();
  return "";
}

}  // namespace platform
