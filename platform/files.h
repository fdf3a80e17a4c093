#ifndef QUORVANE_PLATFORM_FILES_H_
#define QUORVANE_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Results are 0 for success or an errno value; the door turns errno values
// into its own failure codes in one place.
using Err = int;

// A file of fixed-length records kept open (the question log). Every
// operation returns 0 or an errno value.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Takes and releases an exclusive lock on the whole file (blocking).
  virtual Err Lock() = 0;
  virtual Err Unlock() = 0;
  virtual Err Length(int64_t* length) = 0;
  // Writes all of `data` at `offset`.
  virtual Err WriteAt(int64_t offset, const std::string& data) = 0;
  virtual Err Close() = 0;
};

// The door's files. Paths are DOS-style: a backslash separates components
// and each component matches an entry exactly if one exists, else the one
// entry that matches ignoring case. A file created anew keeps the name as
// given when nothing matches. A path holding a NUL byte names no file:
// reading it finds nothing (ENOENT) and nothing is created or written under
// it. Abstract so that tests can inject faults.
//
// Linux says ENOENT both for a missing file and for a missing directory on
// its way; every operation here tells them apart: ENOENT means the
// directory is there and the file is not, ENOTDIR that the directory the
// file is (or would be) in does not exist or is no directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The Linux path a DOS-style path names (the lookup above).
  virtual std::string Resolve(const std::string& path) = 0;
  // True when the file can be opened for reading.
  virtual bool CanRead(const std::string& path) = 0;
  // The piece handler of ReadPieces: takes `size` bytes (at least 1) of the
  // file; returns false when it wants no more.
  using PieceTaker = std::function<bool(const char* data, size_t size)>;
  // Reads the file from its start a piece at a time (each at most
  // kPieceBytes), hands the pieces to `take` in order, and stops at the end
  // of the file or as soon as `take` returns false: nothing after that is
  // read, and memory does not grow with the file. An empty file hands on
  // nothing. After a failure the pieces already handed on stand.
  static constexpr size_t kPieceBytes = 64 * 1024;
  virtual Err ReadPieces(const std::string& path, const PieceTaker& take) = 0;
  // Reads `length` bytes at `offset`; a shorter file gives what is there.
  virtual Err ReadAt(const std::string& path, int64_t offset, int64_t length,
                     std::string* data) = 0;
  virtual Err Size(const std::string& path, int64_t* size) = 0;
  // Replaces the file with `data`: written whole to a new file beside it,
  // flushed, and renamed over the old one with the old one's permissions, so
  // a failure leaves the old file as it was.
  virtual Err Replace(const std::string& path, const std::string& data) = 0;
  // Overwrites bytes of an existing file in place with one write; the file
  // is not shortened.
  virtual Err WriteInPlace(const std::string& path, int64_t offset,
                           const std::string& data) = 0;
  // Appends `data` with one write, creating the file when it is missing.
  virtual Err Append(const std::string& path, const std::string& data) = 0;
  // Opens a record file for reading and writing, creating it empty.
  virtual Err OpenRecords(const std::string& path,
                          std::unique_ptr<RecordFile>* file) = 0;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_FILES_H_
