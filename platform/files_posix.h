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

}  // namespace platform

#endif  // QUORVANE_PLATFORM_FILES_POSIX_H_
