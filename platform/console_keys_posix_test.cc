#include <gtest/gtest.h>

#include <poll.h>

#include <string>

#include "platform/console_posix.h"
#include "testing/curses_console_test.h"

namespace platform {
namespace {

TEST_F(CursesConsoleTest, KeysArriveInPcCodes) {
  if (Open() == nullptr) return;
  struct Case {
    const char* name;
    std::string typed;
    std::string key;
  } cases[] = {
      {"up", ESC "[A", keys::Extended(keys::kUp)},
      {"up, keypad mode", ESC "OA", keys::Extended(keys::kUp)},
      {"down", ESC "[B", keys::Extended(keys::kDown)},
      {"right", ESC "[C", keys::Extended(keys::kRight)},
      {"left", ESC "[D", keys::Extended(keys::kLeft)},
      {"home", ESC "[H", keys::Extended(keys::kHome)},
      {"F3", ESC "OR", keys::Extended(keys::kF3)},
      {"F5", ESC "[15~", keys::Extended(keys::kF5)},
      {"F10", ESC "[21~", keys::Extended(keys::kF10)},
      {"Alt-X", ESC "x", keys::Extended(keys::kAltX)},
      {"Alt-N", ESC "N", keys::Extended(keys::kAltN)},
      {"Enter", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"Backspace", "\x7f", "\b"},
      {"letter", "q", "q"},
      {"e acute is CP437 82h", "\xc3\xa9", "\x82"},
      {"lone ESC", ESC, ESC},
  };
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(c.key, NextKey()) << c.name;
    EXPECT_EQ("", console_->ReadKey()) << c.name;
  }
}

TEST_F(CursesConsoleTest, EscapeFollowedByAnotherKeyGivesBoth) {
  if (Open() == nullptr) return;
  Type(ESC "q");
  EXPECT_EQ(ESC, NextKey());
  EXPECT_EQ("q", NextKey());
}
// A wait that found the console's descriptor quiet spares the next look; a
// key typed meanwhile is given once the descriptor is asked for again, as
// the door does before its next wait.
TEST_F(CursesConsoleTest, KeyTypedAfterAQuietWaitComesAtTheNextWait) {
  if (Open() == nullptr) return;
  EXPECT_EQ("", console_->ReadKey());
  console_->KeyFd();
  console_->KeyFdQuiet();
  Type("q");
  struct pollfd p = {console_->KeyFd(), POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 5000));
  console_->KeyFdQuiet();  // as if the wait had ended before the key came
  EXPECT_EQ("", console_->ReadKey());
  EXPECT_EQ("q", NextKey());
}
}  // namespace
}  // namespace platform
