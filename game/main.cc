// quorvane: the door program. The BBS starts it with the door's
// configuration file (or LOCAL) on the command line, in the door's own
// directory; it always exits with code 0.

#include <cstring>
#include <iostream>

#include "frame/error_handler.h"
#include "game/game.h"
#include "platform/clock_posix.h"
#include "platform/console_posix.h"
#include "platform/files_posix.h"
#include "platform/line_posix.h"
#include "platform/platform.h"
#include "platform/system_posix.h"

namespace {

void Door() { GameMain(); }

}  // namespace

int main(int argc, char** argv) {
  platform::InstallHangupSignals();
  platform::SystemClock clock;
  platform::PosixLine line;
  platform::PosixFileSystem files;
  platform::PosixSystem system(argc, argv);
  platform::Screen screen;

  // Which terminal the sysop watches depends on whether the caller's line is
  // this program's standard input and output.
  bool stdio_is_callers_line = false;
  for (int port = 1; port <= 9; ++port) {
    std::string name = "VELMARCH_COM" + std::to_string(port);
    if (system.GetEnv(name) == "stdio") stdio_is_callers_line = true;
  }
  std::unique_ptr<platform::Console> console = platform::OpenLocalConsole(
      system.GetEnv("VELMARCH_CONSOLE"), stdio_is_callers_line);

  platform::Install(platform::Services{&clock, &line, console.get(), &files,
                                       &system, &screen});
  return RunDoor(&Door);
}
