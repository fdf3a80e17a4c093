#ifndef QUORVANE_TESTING_FAKE_FAULTY_FILES_H_
#define QUORVANE_TESTING_FAKE_FAULTY_FILES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

class FaultyRecordFile;

// The steps a call of the file seam takes, as far as the seam shows them:
//   CanRead               open
//   ReadPieces            open, read (one a piece; one for an empty file),
//                         close
//   ReadAt                open, read, close
//   Size                  length
//   Replace               open, write, permissions, flush, close, rename
//   WriteInPlace, Append  open, write, close
//   OpenRecords           open
//   RecordFile            Lock: lock, Unlock: unlock, Length: length,
//                         WriteAt: write, Close: close
enum class FileOp {
  kOpen,
  kRead,
  kWrite,
  kPermissions,
  kFlush,
  kClose,
  kRename,
  kLock,
  kUnlock,
  kLength,
};

const char* FileOpName(FileOp op);

// One step as it was counted.
struct FileOpRecord {
  int64_t index;  // from 1, in the order the steps were taken
  FileOp op;
  std::string call;  // "ReadPieces", "Replace", "RecordFile::WriteAt" ...
  std::string path;  // as the door gave it; a record file's is its open's
};

// Which steps fail and how. A step matches when every criterion given
// matches; the first fault that matches decides the errno.
struct FileFault {
  Err err = 0;
  int64_t index = 0;         // 0: a step of any index
  std::optional<FileOp> op;  // none: a step of any kind
  std::string path;          // "": any file; else the file it names
};

// A file system that forwards to another one, counts every step, and fails
// the steps a test names: one fault injected, the rest forwarded.
//
// A failing step fails its call with the fault's errno; the steps after it
// in that call are not taken. Open and write fail before the call is
// forwarded, so the file is not touched. Read and close fail after the
// wrapped call has done its work: a read then hands back no data (a failing
// read of ReadPieces hands its piece on to no one and stops), a write's
// data is already written, and a failing RecordFile::Close still closes the
// wrapped file. The steps of Replace fail inside the wrapped file system at
// that very step when it is a PosixFileSystem (through its test hook: a
// failing write has written half the new file, and the cleanup is its own);
// over any other file system a failing Replace fails before anything is
// written.
//
// A failing CanRead answers false. A call the wrapped file system fails by
// itself is not counted further. Resolve is not a step: it is forwarded.
// The record files it opens refer to it: it must outlive them.
class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem* base);
  ~FaultyFileSystem() override;

  void Inject(const FileFault& fault);
  // The index-th step fails.
  void FailStep(int64_t index, Err err) { Inject({err, index, {}, ""}); }
  // Every step of the kind fails.
  void FailEvery(FileOp op, Err err) { Inject({err, 0, op, ""}); }
  // Every step on the file fails.
  void FailPath(const std::string& path, Err err) {
    Inject({err, 0, {}, path});
  }
  void ClearFaults();

  // Every step taken, failed ones included.
  const std::vector<FileOpRecord>& steps() const { return steps_; }
  int64_t count() const { return static_cast<int64_t>(steps_.size()); }
  int64_t count(FileOp op) const;
  // The steps that were made to fail, in order.
  const std::vector<FileOpRecord>& failed() const { return failed_; }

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
  friend class FaultyRecordFile;
  // Counts one step and gives the errno it fails with, or 0.
  Err Step(FileOp op, const std::string& call, const std::string& path);
  bool Matches(const FileFault& fault, const FileOpRecord& step);

  FileSystem* base_;
  std::vector<FileFault> faults_;
  std::vector<FileOpRecord> steps_;
  std::vector<FileOpRecord> failed_;
};

}  // namespace platform

#endif  // QUORVANE_TESTING_FAKE_FAULTY_FILES_H_
