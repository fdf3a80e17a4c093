#include "platform/files_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The system reads a path only up to a NUL byte: a path that holds one
// would name another file (the one its front names, or a directory), so it
// names none.
bool NamesNoFile(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The one entry of `dir` whose name equals `name` ignoring case, or "" when
// there is none or more than one. Reads the whole directory.
std::string CaseMatch(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  int matches = 0;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      if (++matches > 1) break;
    }
  }
  closedir(d);
  return matches == 1 ? found : "";
}

// Opens `path` (already resolved) without waiting on it, and keeps it only
// when it is a regular file: a FIFO, a device or a directory named where
// the door expects a file is a read error (EIO), so that nothing the door
// reads or writes can block it or feed it without end. Gives the descriptor
// or -1 with `*err` set.
int OpenRegular(const std::string& path, int flags, mode_t mode, Err* err) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = errno;
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : EIO;
    close(fd);
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  *err = 0;
  return fd;
}

struct ReplaceFault {
  ReplaceStep step;
  Err err;
};
ReplaceFault g_replace_fault{ReplaceStep::kCreate, 0};

Err Injected(const ReplaceFault& fault, ReplaceStep step) {
  return fault.step == step ? fault.err : 0;
}

Err WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

Err PWriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

// Linux says ENOENT for a missing file and for a missing directory on its
// way alike: a look at the directory `resolved` would be in tells them apart
// (ENOTDIR for the directory). Other errno values pass unchanged.
Err MissingFileOrPath(const std::string& resolved, Err err) {
  if (err != ENOENT) return err;
  size_t slash = resolved.rfind('/');
  if (slash == std::string::npos) return ENOENT;  // the current directory
  std::string dir = slash == 0 ? "/" : resolved.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  return ENOENT;
}

Err CloseChecked(int fd, Err err) {
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

class PosixRecordFile : public RecordFile {
 public:
  explicit PosixRecordFile(int fd) : fd_(fd) {}
  ~PosixRecordFile() override {
    if (fd_ >= 0) close(fd_);
  }
  Err Lock() override {
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }
  Err Unlock() override { return flock(fd_, LOCK_UN) == 0 ? 0 : errno; }
  Err Length(int64_t* length) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *length = st.st_size;
    return 0;
  }
  Err WriteAt(int64_t offset, const std::string& data) override {
    return PWriteAll(fd_, data.data(), data.size(), static_cast<off_t>(offset));
  }
  Err Close() override {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 ? 0 : CloseChecked(fd, 0);
  }

 private:
  int fd_;
};

}  // namespace

std::string PosixFileSystem::Resolve(const std::string& path) {
  std::lock_guard<std::mutex> hold(mu_);
  return ResolveLocked(path);
}

std::string PosixFileSystem::ResolveLocked(const std::string& path) {
  auto cached = resolved_.find(path);
  if (cached != resolved_.end()) return cached->second;
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::vector<std::string> parts = Components(path);
  std::string exact = absolute ? "/" : "";
  for (const std::string& part : parts) {
    exact += part;
    exact += '/';
  }
  if (exact.size() > 1 && exact.back() == '/') exact.pop_back();
  // Where the whole path exists as given, every component matches exactly:
  // one look instead of one per component.
  if (!exact.empty() && Exists(exact)) {
    resolved_.emplace(path, exact);
    return exact;
  }
  // Each directory on the way is remembered under its path as given, so
  // that paths sharing it do not read the directories above it again.
  std::string given = absolute ? "/" : "";
  std::string resolved = given;
  bool exists = true;
  for (const std::string& part : parts) {
    given += part;
    std::string name = part;
    if (exists) {
      auto known = resolved_.find(given);
      if (known != resolved_.end()) {
        resolved = known->second + "/";
        given += '/';
        continue;
      }
      if (part != "." && part != ".." && !Exists(resolved + part)) {
        std::string match = CaseMatch(resolved, part);
        if (match.empty()) {
          exists = false;
        } else {
          name = match;
        }
      }
    }
    resolved += name;
    // Only what exists is kept: a missing name may be created under any
    // case before it is looked up again.
    if (exists) resolved_.emplace(given, resolved);
    resolved += '/';
    given += '/';
  }
  if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (exists && !resolved.empty()) resolved_.emplace(path, resolved);
  return resolved;
}

int PosixFileSystem::Open(const std::string& path, int flags, Err* err) {
  bool cached;
  {
    std::lock_guard<std::mutex> hold(mu_);
    cached = resolved_.count(path) != 0;
  }
  int fd = OpenRegular(Resolve(path), flags, 0, err);
  if (fd < 0 && cached && (*err == ENOENT || *err == ENOTDIR)) {
    // Renamed or removed since it was found: look it up afresh.
    Forget();
    fd = OpenRegular(Resolve(path), flags, 0, err);
  }
  if (fd < 0) *err = MissingFileOrPath(Resolve(path), *err);
  return fd;
}

bool PosixFileSystem::CanRead(const std::string& path) {
  if (NamesNoFile(path)) return false;
  int fd = open(Resolve(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok;
}

Err PosixFileSystem::ReadPieces(const std::string& path,
                                const PieceTaker& take) {
  if (NamesNoFile(path)) return ENOENT;
  Err err;
  int fd = Open(path, O_RDONLY, &err);
  if (fd < 0) return err;
  std::vector<char> piece(kPieceBytes);
  for (;;) {
    ssize_t n = read(fd, piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      close(fd);
      return err;
    }
    if (n == 0 || !take(piece.data(), static_cast<size_t>(n))) break;
  }
  return CloseChecked(fd, 0);
}

Err PosixFileSystem::ReadAt(const std::string& path, int64_t offset,
                            int64_t length, std::string* data) {
  data->clear();
  if (NamesNoFile(path)) return ENOENT;
  Err err;
  int fd = Open(path, O_RDONLY, &err);
  if (fd < 0) return err;
  // Read straight into `data`: a caller that reads a file piece by piece
  // into the same string allocates once.
  data->resize(static_cast<size_t>(length < 0 ? 0 : length));
  size_t got = 0;
  while (got < data->size()) {
    ssize_t n = pread(fd, &(*data)[got], data->size() - got,
                      static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      close(fd);
      data->clear();
      return err;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data->resize(got);
  return CloseChecked(fd, 0);
}

Err PosixFileSystem::Size(const std::string& path, int64_t* size) {
  if (NamesNoFile(path)) return ENOENT;
  std::string resolved = Resolve(path);
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0) {
    return MissingFileOrPath(resolved, errno);
  }
  *size = st.st_size;
  return 0;
}

Err PosixFileSystem::Replace(const std::string& path, const std::string& data) {
  if (NamesNoFile(path)) return ENOENT;
  std::string target = Resolve(path);
  // Through a link, the file linked to is replaced and the link kept.
  struct stat link;
  if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  size_t slash = target.rfind('/');
  bool here = slash == std::string::npos;
  std::string dir = here ? "" : target.substr(0, slash + 1);
  std::string base = here ? target : target.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  ReplaceFault fault = g_replace_fault;
  g_replace_fault.err = 0;
  if (Err injected = Injected(fault, ReplaceStep::kCreate)) return injected;
  int fd = mkstemp(name.data());
  if (fd < 0) return MissingFileOrPath(target, errno);
  mode_t mode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  Err err = Injected(fault, ReplaceStep::kWrite);
  if (err != 0) {
    WriteAll(fd, data.data(), data.size() / 2);
  } else {
    err = WriteAll(fd, data.data(), data.size());
  }
  if (err == 0) err = Injected(fault, ReplaceStep::kPermissions);
  if (err == 0 && fchmod(fd, mode) != 0) err = errno;
  if (err == 0) err = Injected(fault, ReplaceStep::kFlush);
  if (err == 0 && fsync(fd) != 0) err = errno;
  err = CloseChecked(fd, err);
  if (err == 0) err = Injected(fault, ReplaceStep::kClose);
  if (err == 0) err = Injected(fault, ReplaceStep::kRename);
  if (err == 0 && rename(name.data(), target.c_str()) != 0) err = errno;
  if (err != 0) unlink(name.data());
  Forget();
  return err;
}

void SetReplaceFaultForTesting(ReplaceStep step, Err err) {
  g_replace_fault = ReplaceFault{step, err};
}

Err PosixFileSystem::WriteInPlace(const std::string& path, int64_t offset,
                                  const std::string& data) {
  if (NamesNoFile(path)) return ENOENT;
  std::string resolved = Resolve(path);
  int fd = open(resolved.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return MissingFileOrPath(resolved, errno);
  Err err = PWriteAll(fd, data.data(), data.size(), static_cast<off_t>(offset));
  return CloseChecked(fd, err);
}

Err PosixFileSystem::Append(const std::string& path, const std::string& data) {
  if (NamesNoFile(path)) return ENOENT;
  std::string resolved = Resolve(path);
  int fd =
      open(resolved.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return MissingFileOrPath(resolved, errno);
  Forget();
  Err err = WriteAll(fd, data.data(), data.size());
  return CloseChecked(fd, err);
}

Err PosixFileSystem::OpenRecords(const std::string& path,
                                 std::unique_ptr<RecordFile>* file) {
  if (NamesNoFile(path)) return ENOENT;
  std::string resolved = Resolve(path);
  int fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return MissingFileOrPath(resolved, errno);
  Forget();
  *file = std::make_unique<PosixRecordFile>(fd);
  return 0;
}

}  // namespace platform
