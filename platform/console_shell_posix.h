#ifndef QUORVANE_PLATFORM_CONSOLE_SHELL_POSIX_H_
#define QUORVANE_PLATFORM_CONSOLE_SHELL_POSIX_H_

#include <string>

// The sysop's shell (F5) and its job control, apart from curses: the console
// leaves curses first and takes the terminal back after (CursesConsole::
// RunShell).

namespace platform {

// Runs $SHELL (else /bin/sh) on the terminal open as `term_in` (its keys)
// and `term_out` (its output), whose path is `device` ("" for the door's own
// standard input and output), and waits for it, ignoring SIGINT and SIGQUIT
// meanwhile. The shell's standard input is `term_in`, its standard output
// and error `term_out`; it inherits no other descriptor of the door's, the
// door's signal mask or the door's actions for the signals it changes, and
// runs with them at their defaults.
//
// On the door's own controlling terminal the shell is in the door's
// foreground process group; when it is over the door takes the foreground
// back (even from a shell that died without giving it). On another terminal
// the shell runs in a session of its own with that terminal as its
// controlling terminal (when no other session holds it), so that it is the
// terminal's foreground job with job control and Ctrl-C; the end of that
// session hangs the terminal up, so the terminal is opened afresh under the
// same two descriptor numbers. Returns true when it was: whatever watches
// those descriptors must watch them again. A shell that cannot be started
// changes nothing.
bool RunShellOnTerminal(int term_in, int term_out, const std::string& device);

// Closes every descriptor from 3 up, in a child about to run a program.
// Only async-signal-safe calls.
void CloseDescriptorsFrom3();

}  // namespace platform

#endif  // QUORVANE_PLATFORM_CONSOLE_SHELL_POSIX_H_
