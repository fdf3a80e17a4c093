#include "platform/console_shell_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

void CloseDescriptorsFrom3() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  long most = sysconf(_SC_OPEN_MAX);
  if (most < 0 || most > 1 << 20) most = 1 << 20;
  for (long fd = 3; fd < most; ++fd) close(static_cast<int>(fd));
}

bool RunShellOnTerminal(int term_in, int term_out, const std::string& device) {
  bool fresh_descriptors = false;
  const char* shell = getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  // The shell gets the terminal as its controlling one unless it is the
  // door's already (then the shell is in the door's foreground group).
  bool door_terminal = tcgetsid(term_in) == getsid(0);

  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM,
                    SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
      sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Another terminal becomes the controlling terminal of the shell's own
    // session, with the shell its foreground job: job control and Ctrl-C
    // work there. A terminal that another session still holds cannot be
    // taken; the shell then runs there without job control.
    if (!door_terminal && setsid() >= 0) ioctl(term_in, TIOCSCTTY, 0);
    dup2(term_in, 0);
    dup2(term_out, 1);
    dup2(term_out, 2);
    // Nothing else of the door's reaches the shell: not the caller's line,
    // the question log or a drop file.
    CloseDescriptorsFrom3();
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (door_terminal) {
      // A shell that died without handing the terminal back would leave
      // the door in the background.
      sigset_t ttou, old_mask;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, &old_mask);
      tcsetpgrp(term_in, getpgrp());
      sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    } else {
      // The end of the shell's session hangs up a console or serial
      // terminal for every descriptor open on it; a fresh one under the
      // old numbers keeps curses talking to it.
      std::string path = device;
      if (path.empty() && ttyname(term_in) != nullptr) path = ttyname(term_in);
      int fresh =
          path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fresh >= 0) {
        dup3(fresh, term_in, O_CLOEXEC);
        dup3(fresh, term_out, O_CLOEXEC);
        close(fresh);
        fresh_descriptors = true;
      }
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return fresh_descriptors;
}

}  // namespace platform
