#ifndef QUORVANE_PLATFORM_FAKE_PLATFORM_H_
#define QUORVANE_PLATFORM_FAKE_PLATFORM_H_

#include <string>

#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_console.h"
#include "platform/fake_line.h"
#include "platform/fake_system.h"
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

// The base of the door's unit tests: fakes installed, the session record
// zeroed, a temporary current directory.
struct DoorTest : testing::Test {
  DoorTest();
  platform::FakePlatform fake;
};

#endif  // QUORVANE_PLATFORM_FAKE_PLATFORM_H_
