#ifndef QUORVANE_PLATFORM_FILES_POSIX_H_
#define QUORVANE_PLATFORM_FILES_POSIX_H_

#include "platform/files.h"

namespace platform {

// The door's files on a Linux file system, with the DOS-style name lookup.
class PosixFileSystem : public FileSystem {
 public:
  std::string Resolve(const std::string& path) override;
  bool CanRead(const std::string& path) override;
  Err ReadAll(const std::string& path, std::string* data) override;
  Err ReadAt(const std::string& path, int64_t offset, int64_t length,
             std::string* data) override;
  Err Size(const std::string& path, int64_t* size) override;
  Err Replace(const std::string& path, const std::string& data) override;
  Err WriteInPlace(const std::string& path, int64_t offset,
                   const std::string& data) override;
  Err Append(const std::string& path, const std::string& data) override;
  Err OpenRecords(const std::string& path,
                  std::unique_ptr<RecordFile>* file) override;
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
