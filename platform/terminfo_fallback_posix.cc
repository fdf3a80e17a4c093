#include "platform/terminfo_fallback_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kTerminfo[] = "TERMINFO";

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

const BuiltInTerminfo& Named(const char* name) {
  const BuiltInTerminfo* entry = kBuiltInTerminfo;
  while (entry->name != nullptr && strcmp(entry->name, name) != 0) ++entry;
  return entry->name != nullptr ? *entry : kBuiltInTerminfo[0];
}

// The directories of a database that the library may look in for `name`:
// its first letter, and that letter in hex (the layout of file systems that
// ignore case).
std::array<std::string, 2> EntryDirectories(const std::string& dir,
                                            const char* name) {
  char hex[3];
  snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  return {dir + "/" + name[0], dir + "/" + hex};
}

bool WriteFile(const std::string& path, const BuiltInTerminfo& entry) {
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < entry.size) {
    ssize_t n = write(fd, entry.bytes + done, entry.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == entry.size;
}

}  // namespace

const BuiltInTerminfo& NearestBuiltInTerminfo(const std::string& type) {
  if (StartsWith(type, "xterm")) return Named("xterm");
  if (StartsWith(type, "linux")) return Named("linux");
  if (StartsWith(type, "screen") || StartsWith(type, "tmux"))
    return Named("screen");
  return Named("vt100");
}

TerminfoFallback::TerminfoFallback(const std::string& type,
                                   const TerminfoKnown& known) {
  if (type.empty()) return;
  if (known(type)) {
    type_ = type;
    return;
  }
  const BuiltInTerminfo& entry = NearestBuiltInTerminfo(type);
  if (Write(entry)) {
    const char* old = getenv(kTerminfo);
    had_terminfo_ = old != nullptr;
    if (had_terminfo_) old_terminfo_ = old;
    changed_terminfo_ = true;
    setenv(kTerminfo, dir_.c_str(), 1);
    if (known(entry.name)) {
      type_ = entry.name;
      return;
    }
  }
  Remove();
}

TerminfoFallback::~TerminfoFallback() { Remove(); }

bool TerminfoFallback::Write(const BuiltInTerminfo& entry) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  dir += "/velmarch-terminfo.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) return false;
  dir_ = dir;
  entry_ = &entry;
  for (const std::string& sub : EntryDirectories(dir_, entry.name)) {
    if (mkdir(sub.c_str(), 0700) != 0) return false;
    if (!WriteFile(sub + "/" + entry.name, entry)) return false;
  }
  return true;
}

void TerminfoFallback::Remove() {
  if (changed_terminfo_) {
    if (had_terminfo_)
      setenv(kTerminfo, old_terminfo_.c_str(), 1);
    else
      unsetenv(kTerminfo);
    changed_terminfo_ = false;
  }
  if (dir_.empty()) return;
  for (const std::string& sub : EntryDirectories(dir_, entry_->name)) {
    unlink((sub + "/" + entry_->name).c_str());
    rmdir(sub.c_str());
  }
  rmdir(dir_.c_str());
  dir_.clear();
}

}  // namespace platform
