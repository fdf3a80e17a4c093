#ifndef QUORVANE_TESTING_FAKE_PLATFORM_H_
#define QUORVANE_TESTING_FAKE_PLATFORM_H_

#include <string>

#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/fake_line.h"
#include "testing/fake_system.h"
#include "platform/files_posix.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace platform {

// Every service as a fake, installed for the lifetime of the object. Files
// are real, in a fresh temporary directory that is the current directory
// while the object lives.
struct FakePlatform {
  FakePlatform();
  ~FakePlatform();

  // Writes a file in the temporary directory.
  void WriteFile(const std::string& name, const std::string& data);
  // Reads a file back ("" when missing).
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

  FakeClock clock;
  FakeLine line;
  FakeConsole console;
  PosixFileSystem files;
  FakeSystem system{&clock};
  Screen screen;
  std::string dir;

 private:
  std::string old_dir_;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_PLATFORM_H_
