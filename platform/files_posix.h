#ifndef QUORVANE_PLATFORM_FILES_POSIX_H_
#define QUORVANE_PLATFORM_FILES_POSIX_H_

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files.h"

namespace platform {

// The door's files on a Linux file system, with the DOS-style name lookup.
//
// A path is looked up as given first (one look at the whole path); only
// where that fails is each component matched, and a directory read whole
// only for a component not found as given. A path found to name an existing
// file is remembered for the life of the object, so the door reads each
// directory at most once per file; what the door itself creates or renames
// makes it look again. Relative paths are taken from the current directory,
// which must not change while the object is used. A file that is renamed or
// removed under a remembered path is looked up afresh when opening it fails.
//
// Reading refuses anything that is not a regular file (a FIFO, a device) as
// a read error (EIO), without waiting on it; a directory gives EISDIR.
class PosixFileSystem : public FileSystem {
 public:
  std::string Resolve(const std::string& path) override;
  bool CanRead(const std::string& path) override;
  Err ReadPieces(const std::string& path, const PieceTaker& take) override;
  Err ReadAt(const std::string& path, int64_t offset, int64_t length,
             std::string* data) override;
  Err Size(const std::string& path, int64_t* size) override;
  Err Replace(const std::string& path, const std::string& data) override;
  Err WriteInPlace(const std::string& path, int64_t offset,
                   const std::string& data) override;
  Err Append(const std::string& path, const std::string& data) override;
  Err OpenRecords(const std::string& path,
                  std::unique_ptr<RecordFile>* file) override;

 private:
  // Opens an existing regular file under a DOS-style path for `flags`
  // (O_RDONLY, O_WRONLY); -1 with `*err` set when it cannot.
  int Open(const std::string& path, int flags, Err* err);
  std::string ResolveLocked(const std::string& path);
  void Forget() {
    std::lock_guard<std::mutex> hold(mu_);
    resolved_.clear();
  }

  // Guards resolved_: tests share one object between threads.
  std::mutex mu_;
  // DOS-style path as given -> the Linux path it names.
  std::unordered_map<std::string, std::string> resolved_;
};

// The steps of PosixFileSystem::Replace, in the order it takes them.
enum class ReplaceStep {
  kCreate,       // the new file beside the old one
  kWrite,
  kPermissions,  // the old file's permissions given to the new one
  kFlush,
  kClose,
  kRename,       // the new file over the old one
};

// For tests only: the next Replace fails at `step` with `err` as if the
// system call there had failed (a failed write has written half the data, a
// failed close has closed the file) and cleans up as it then does. The next
// Replace uses the fault up whether or not it reaches the step; err 0
// withdraws it.
void SetReplaceFaultForTesting(ReplaceStep step, Err err);

}  // namespace platform

#endif  // QUORVANE_PLATFORM_FILES_POSIX_H_
