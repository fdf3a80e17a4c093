#ifndef QUORVANE_TESTING_DOOR_TEST_H_
#define QUORVANE_TESTING_DOOR_TEST_H_

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/fake_platform.h"

// The base of the door's unit tests: fakes installed, the session record
// zeroed, a temporary current directory.
struct DoorTest : testing::Test {
  DoorTest();
  platform::FakePlatform fake;
};

// The failure report that `body` ends with; a body that ends without one
// fails the test and gives code and location 0.
template <typename F>
FailureReport FailureOf(F&& body) {
  try {
    body();
  } catch (const FailureReport& f) {
    return f;
  }
  ADD_FAILURE() << "no failure report";
  return {0, 0};
}

#endif  // QUORVANE_TESTING_DOOR_TEST_H_
