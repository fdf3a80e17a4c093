#ifndef QUORVANE_TESTING_SCOPED_ENV_H_
#define QUORVANE_TESTING_SCOPED_ENV_H_

#include <stdlib.h>

#include <string>

namespace testing_support {

// An environment variable set (or, for a null value, unset) for the
// object's lifetime, then put back as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

}  // namespace testing_support

#endif  // QUORVANE_TESTING_SCOPED_ENV_H_
