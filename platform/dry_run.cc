#include "platform/dry_run.h"

#include <cerrno>
#include <cmath>

namespace platform {

Err DryRunFiles::Refuse(const std::string& path) {
  refused_.push_back(path);
  return EROFS;
}

Err DryRunFiles::Replace(const std::string& path, const std::string&) {
  return Refuse(path);
}

Err DryRunFiles::WriteInPlace(const std::string& path, int64_t,
                              const std::string&) {
  return Refuse(path);
}

Err DryRunFiles::Append(const std::string& path, const std::string&) {
  return Refuse(path);
}

Err DryRunFiles::OpenRecords(const std::string& path,
                             std::unique_ptr<RecordFile>* file) {
  file->reset();
  return Refuse(path);
}

bool DryRunLine::Open(int) {
  ++opens_;
  errno = EPERM;
  return false;
}

void DryRunLine::Redirect(const std::string& name, bool telnet) {
  redirect_ = name;
  telnet_ = telnet;
  names_->Redirect(name, telnet);
}

ClockReading DryRunClock::Now() {
  return ReadingAtMicros(LocalMicrosOf(clock_->Now()) +
                         static_cast<int64_t>(std::llround(skipped_ * 1e6)));
}

void DryRunClock::Sleep(double seconds) {
  if (seconds > 0) skipped_ += seconds;
}

}  // namespace platform
