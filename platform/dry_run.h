#ifndef QUORVANE_PLATFORM_DRY_RUN_H_
#define QUORVANE_PLATFORM_DRY_RUN_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/system.h"

namespace platform {

// Services for a dry run of the door (the set-up check): each wraps the
// real one, passes on what only reads, and refuses or skips the rest, so
// that reading the configuration and the drop file as a visit does writes
// no file, opens no line and waits for nothing. None owns what it wraps.

// Reads through `files`; every write (Replace, WriteInPlace, Append,
// OpenRecords) is refused with EROFS, touches nothing and is counted.
class DryRunFiles : public FileSystem {
 public:
  explicit DryRunFiles(FileSystem* files) : files_(files) {}
  std::string Resolve(const std::string& path) override {
    return files_->Resolve(path);
  }
  bool CanRead(const std::string& path) override {
    return files_->CanRead(path);
  }
  Err ReadPieces(const std::string& path, const PieceTaker& take) override {
    return files_->ReadPieces(path, take);
  }
  Err ReadAt(const std::string& path, int64_t offset, int64_t length,
             std::string* data) override {
    return files_->ReadAt(path, offset, length, data);
  }
  Err Size(const std::string& path, int64_t* size) override {
    return files_->Size(path, size);
  }
  Err Replace(const std::string& path, const std::string& data) override;
  Err WriteInPlace(const std::string& path, int64_t offset,
                   const std::string& data) override;
  Err Append(const std::string& path, const std::string& data) override;
  Err OpenRecords(const std::string& path,
                  std::unique_ptr<RecordFile>* file) override;

  // The paths of the writes refused so far, in order.
  const std::vector<std::string>& refused() const { return refused_; }

 private:
  Err Refuse(const std::string& path);
  FileSystem* files_;
  std::vector<std::string> refused_;
};

// A line that never opens. Redirect and NameOf go to `names` (the real
// line, never opened), so the line a visit would take is named as the
// visit names it; the last Redirect is kept. Open fails with EPERM and is
// counted; Send (never reached while no line is open) is counted too and
// sends nothing.
class DryRunLine : public Line {
 public:
  explicit DryRunLine(Line* names) : names_(names) {}
  bool Open(int port) override;
  void Redirect(const std::string& name, bool telnet) override;
  std::string NameOf(int port) const override { return names_->NameOf(port); }
  void Close() override {}
  void Park() override {}
  void FlushInput() override {}
  bool CharReady() override { return false; }
  int ReadChar() override { return 0; }
  bool CarrierLost() override { return false; }
  void Send(const std::string& bytes) override { sent_ += bytes.size(); }
  void SetHoldCheck(HoldCheck) override {}
  int PollFd() const override { return -1; }
  bool NeedsCarrierPolling() const override { return false; }

  const std::string& redirected() const { return redirect_; }  // "" none
  bool redirected_telnet() const { return telnet_; }
  int opens() const { return opens_; }
  size_t sent() const { return sent_; }

 private:
  Line* names_;
  std::string redirect_;
  bool telnet_ = false;
  int opens_ = 0;
  size_t sent_ = 0;
};

// The clock `clock` shows, with pauses that pass at once: Sleep moves this
// clock's own time on instead of waiting, so the door's pauses (the
// 4 seconds before a missing drop file's failure) end as they would,
// without the wait.
class DryRunClock : public Clock {
 public:
  explicit DryRunClock(Clock* clock) : clock_(clock) {}
  ClockReading Now() override;
  double Monotonic() override { return clock_->Monotonic() + skipped_; }
  void Sleep(double seconds) override;
  double skipped() const { return skipped_; }

 private:
  Clock* clock_;
  double skipped_ = 0;
};

// The operating system of `system` with `tail` as the command tail. The
// lines the door would log go to logged() instead of standard error, and
// WaitForInput passes its time on `clock` at once.
class DryRunSystem : public System {
 public:
  DryRunSystem(System* system, std::string tail, Clock* clock)
      : system_(system), tail_(std::move(tail)), clock_(clock) {}
  std::string CommandTail() override { return tail_; }
  std::string GetEnv(const std::string& name) override {
    return system_->GetEnv(name);
  }
  void Version(int* major, int* minor) override {
    system_->Version(major, minor);
  }
  bool StandardInputIsLine() override { return system_->StandardInputIsLine(); }
  void LogLine(const std::string& line, int) override {
    logged_.push_back(line);
  }
  bool WaitForInput(int, int, double seconds) override {
    if (seconds > 0) clock_->Sleep(seconds);
    return true;
  }
  const std::vector<std::string>& logged() const { return logged_; }

 private:
  System* system_;
  std::string tail_;
  Clock* clock_;
  std::vector<std::string> logged_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_DRY_RUN_H_
