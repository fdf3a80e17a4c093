#include <gtest/gtest.h>

#include <string>

#include "platform/console_posix.h"
#include "testing/curses_console_test.h"

namespace platform {
namespace {

TEST_F(CursesConsoleTest, ShellRunsAndTheScreenComesBack) {
  if (Open() == nullptr) return;
  Screen screen;
  screen.Put(1, 1, 0x01, 0x07);
  console_->Present(screen);
  ASSERT_TRUE(Received(SMILE));

  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() /
                 ("quorvane-shell-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path shell = dir / "shell", mark = dir / "ran";
  // The shell reports whether it inherited a descriptor of the door's that
  // is not marked close-on-exec (as an inherited caller's line is not).
  constexpr int kDoorFd = 47;
  int door_fd = open("/dev/null", O_RDONLY);
  ASSERT_EQ(kDoorFd, dup2(door_fd, kDoorFd));
  close(door_fd);
  // And the signals it starts with ignored: none of the door's (it ignores
  // SIGPIPE and SIGXFSZ, among others).
  std::ofstream(shell) << "#!/bin/sh\n{ echo \"$0\"; [ -e /proc/$$/fd/"
                       << kDoorFd << " ] && echo inherited"
                       << " || echo closed; grep '^SigIgn:' /proc/$$/status;"
                       << " } > '" << mark.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);
  struct sigaction ignore = {}, old_pipe, old_xfsz;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigaction(SIGXFSZ, &ignore, &old_xfsz);
  {
    ScopedEnv env("SHELL", shell.c_str());
    console_->RunShell();
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  close(kDoorFd);
  std::ifstream marks(mark);
  std::string ran, fd, ignored;
  std::getline(marks, ran);
  std::getline(marks, fd);
  std::getline(marks, ignored);
  EXPECT_EQ(shell.string(), ran);
  EXPECT_EQ("closed", fd);
  unsigned long long mask =
      std::stoull(ignored.substr(ignored.find_first_of("0123456789abcdef")),
                  nullptr, 16);
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(mask & (1ULL << (sig - 1)), 0u) << strsignal(sig);
  }
  fs::remove_all(dir);

  // The shell may have drawn anything: the unchanged screen is drawn anew.
  Forget();
  console_->Present(screen);
  EXPECT_TRUE(Received(SMILE));
}
}  // namespace
}  // namespace platform
