// quorvane: the door program. The BBS starts it with the door's
// configuration file (or LOCAL) on the command line, in the door's own
// directory; it always exits with code 0.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/error_handler.h"
#include "game/game.h"
#include "platform/clock_posix.h"
#include "platform/console_choice_posix.h"
#include "platform/files_posix.h"
#include "platform/line_posix.h"
#include "platform/platform.h"
#include "platform/system_posix.h"

extern char** environ;

namespace {

void Door() { GameMain(); }

const char kUsage[] =
    "Usage: quorvane CONFIG-FILE [/IRQ | /%IRQ%]\n"
    "       quorvane LOCAL\n"
    "       quorvane --help | --version\n"
    "\n"
    "Quorvane, a yes/no oracle door. The BBS starts it in the door's\n"
    "directory with the door's configuration file (drop-file path, BBS\n"
    "name, sysop's first and last name); LOCAL starts a session for the\n"
    "sysop at this terminal.\n"
    "\n"
    "  VELMARCH_COMn     the caller's line COMn: a device, stdio, fd:N,\n"
    "                    tcp:HOST:PORT or unix:PATH\n"
    "  VELMARCH_TELNET   telnet on a DOOR32.SYS socket: answer (the default),\n"
    "                    negotiate or raw\n"
    "  VELMARCH_CONSOLE  the terminal that shows the sysop's screen, or none\n"
    "\n"
    "See quorvane(1).\n";

// --help and --version count only as the whole command tail: with anything
// beside them they are a configuration path like any other word.
bool AnsweredQuery(const std::string& tail) {
  std::string text;
  if (tail == "--help") text = kUsage;
  if (tail == "--version") text = std::string(kDoorName) + kDoorVersion + "\n";
  if (text.empty()) return false;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PosixSystem system(argc, argv);
  if (AnsweredQuery(system.CommandTail())) return 0;
  platform::InstallHangupSignals();
  platform::SystemClock clock;
  platform::PosixLine line;
  platform::PosixFileSystem files;
  platform::Screen screen;

  // The sysop's console is chosen once start-up knows where the caller is,
  // so that it is never the caller's line.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  std::unique_ptr<platform::Console> console(new platform::ChosenConsole(
      system.GetEnv("VELMARCH_CONSOLE"), std::move(environment)));

  platform::Install(platform::Services{&clock, &line, console.get(), &files,
                                       &system, &screen});
  return RunDoor(&Door);
}
