// quorvane: the door program. The BBS starts it with the door's
// configuration file (or LOCAL) on the command line, in the door's own
// directory; it always exits with code 0. `quorvane --check CONFIG` is the
// set-up check (frame/check.h), which exits 0 for ok and 1 for a fault.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/check.h"
#include "frame/error_handler.h"
#include "game/game.h"
#include "game/question_log.h"
#include "platform/clock_posix.h"
#include "platform/console_choice_posix.h"
#include "platform/files_posix.h"
#include "platform/line_posix.h"
#include "platform/platform.h"
#include "platform/setup_probe_posix.h"
#include "platform/system_posix.h"

extern char** environ;

namespace {

void Door() { GameMain(); }

const char kUsage[] =
    "Usage: quorvane CONFIG-FILE [/IRQ | /%IRQ%]\n"
    "       quorvane LOCAL\n"
    "       quorvane --check CONFIG-FILE [--to FILE]\n"
    "       quorvane --help | --version\n"
    "\n"
    "Quorvane, a yes/no oracle door. The BBS starts it in the door's\n"
    "directory with the door's configuration file (drop-file path, BBS\n"
    "name, sysop's first and last name); LOCAL starts a session for the\n"
    "sysop at this terminal.\n"
    "\n"
    "--check reads the set-up as a visit would, says what it finds and ends\n"
    "with ok or the first fault (exit code 0 or 1); it writes no file but\n"
    "FILE and sends nothing to the caller.\n"
    "\n"
    "  VELMARCH_COMn     the caller's line COMn: a device, stdio, fd:N,\n"
    "                    tcp:HOST:PORT or unix:PATH; unset, standard input\n"
    "                    and output when a caller can be there\n"
    "  VELMARCH_TELNET   telnet on a DOOR32.SYS socket: answer (the default),\n"
    "                    negotiate or raw\n"
    "  VELMARCH_CHARSET  the caller's character set: cp437 (the default),\n"
    "                    utf8 or auto\n"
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

std::vector<std::string> Environment() {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  return environment;
}

void WriteAll(FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

// quorvane --check [CONFIG-FILE ...] [--to FILE]: the words after --check,
// but for --to and its FILE, are the command tail a visit would get. The
// report goes to standard output, or to standard error when standard
// output may be the caller's line (a sysop at a terminal, where all three
// are the same, reads it there all the same); and to FILE when asked.
int Check(int argc, char** argv, platform::PosixSystem& system) {
  std::string tail, to;
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--to") {
      if (i + 1 == argc) {
        WriteAll(stderr, "quorvane: --to needs a file name\n");
        return 1;
      }
      to = argv[++i];
      continue;
    }
    if (!tail.empty()) tail += ' ';
    tail += word;
  }
  platform::SystemClock clock;
  platform::PosixLine line;  // names lines, never opened
  platform::PosixFileSystem files;
  platform::Screen screen;
  platform::NullConsole console;
  platform::PosixSetupProbe probe(system.GetEnv("VELMARCH_CONSOLE"),
                                  Environment());
  DoorFiles door{{"QORVAN1.ANS", "QORVAN2.ANS", "QORVAN3.ANS"},
                 {QuestionLog::kFileName}};
  CheckReport report = RunCheck(
      tail,
      platform::Services{&clock, &line, &console, &files, &system, &screen},
      probe, door);
  std::string text;
  for (const std::string& l : report.lines) text += l + "\n";

  FILE* out = probe.MayBeLine(1, report.line_name) ? stderr : stdout;
  WriteAll(out, text);
  if (!to.empty()) {
    int err = files.Replace(to, text);
    if (err != 0) {
      WriteAll(out, "quorvane: cannot write the report to " + to + ": " +
                        std::strerror(err) + "\n");
      return 1;
    }
  }
  return report.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PosixSystem system(argc, argv);
  if (AnsweredQuery(system.CommandTail())) return 0;
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    return Check(argc, argv, system);
  }
  platform::InstallHangupSignals();
  platform::SystemClock clock;
  platform::PosixLine line;
  platform::PosixFileSystem files;
  platform::Screen screen;

  // The sysop's console is chosen once start-up knows where the caller is,
  // so that it is never the caller's line.
  std::unique_ptr<platform::Console> console(new platform::ChosenConsole(
      system.GetEnv("VELMARCH_CONSOLE"), Environment()));

  platform::Install(platform::Services{&clock, &line, console.get(), &files,
                                       &system, &screen});
  return RunDoor(&Door);
}
