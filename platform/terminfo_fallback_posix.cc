/*
 * Gives the terminal library a description to read when it has none for the wanted type. The
 * constructor asks the caller's callback about that type; on a no, it writes the nearest built-in
 * entry into a new directory, points TERMINFO there and asks again under the built-in's name.
 * Remove undoes both steps, for a constructor that fails as well as for the destructor.
 * DescriptionOnDisk stands apart from this: it judges by files and their headers, without asking
 * the library.
 */
#include "platform/terminfo_fallback_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace platform {

namespace {

constexpr char kTerminfo[] = "TERMINFO";

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

// A name the table lacks gets the first entry, so the table must hold at least one before its null
// terminator.
const BuiltInTerminfo& Named(const char* name) {
  const BuiltInTerminfo* entry = kBuiltInTerminfo;
  while (entry->name != nullptr && strcmp(entry->name, name) != 0) ++entry;
  return entry->name != nullptr ? *entry : kBuiltInTerminfo[0];
}

// Whether `path` is a regular file that starts with a compiled description's
// header (the legacy or the extended-number magic) whose sizes fit in it.
bool SoundDescription(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; fstat then turns down
  // whatever is not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  unsigned char h[12];
  bool sound = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h);
  close(fd);
  if (!sound) return false;
  // The header is six little-endian 16-bit numbers: bytes 1a 01 make 0x011a, which is 0432 octal,
  // the legacy magic.
  auto half = [&h](int i) { return h[2 * i] | (h[2 * i + 1] << 8); };
  int magic = half(0);
  if (magic != 0432 && magic != 01036) return false;
  long names = half(1), bools = half(2), numbers = half(3), strings = half(4),
       table = half(5);
  if (names > 4096 || bools > 4096 || numbers > 4096 || strings > 4096)
    return false;
  // With 20 bytes of names, 5 bools, 3 numbers, 10 strings and a table of 40: 12 + 20 + 5 = 37,
  // padded to 38, then 6 + 20 + 40 makes 104. Under the extended magic numbers take 4 bytes each,
  // and the sum is 110.
  long size = 12 + names + bools;
  if (size % 2 != 0) ++size;  // the numbers start on an even byte
  size += numbers * (magic == 0432 ? 2 : 4) + strings * 2 + table;
  return size <= st.st_size;
}

// The directories of a database that the library may look in for `name`:
// its first letter, and that letter in hex (the layout of file systems that
// ignore case).
std::array<std::string, 2> EntryDirectories(const std::string& dir,
                                            const char* name) {
  char hex[3];
  // For xterm the two are dir/x and dir/78. The cast keeps a byte above 0x7f from being
  // sign-extended into more than two digits.
  snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  return {dir + "/" + name[0], dir + "/" + hex};
}

bool WriteFile(const std::string& path, const BuiltInTerminfo& entry) {
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // A short write goes on from where it stopped; any error but EINTR leaves `done` short, which
  // the return below reports as failure.
  while (done < entry.size) {
    ssize_t n = write(fd, entry.bytes + done, entry.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close comes first so that the descriptor is released after a failed write too, and its own
  // error counts.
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

bool DescriptionOnDisk(const std::string& type) {
  if (type.empty() || type == "." || type == ".." ||
      type.find('/') != std::string::npos)
    return false;
  const char* system[] = {"/etc/terminfo", "/lib/terminfo",
                          "/usr/share/terminfo"};
  std::vector<std::string> places;
  if (const char* info = getenv(kTerminfo)) places.push_back(info);
  if (const char* home = getenv("HOME"))
    places.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = getenv("TERMINFO_DIRS")) {
    std::string list = dirs;
    size_t at = 0;
    // "/a::/b" yields "/a", an empty entry and "/b". After a trailing colon `at` equals the
    // length, where substr still gives an empty string.
    for (;;) {
      size_t end = list.find(':', at);
      std::string dir =
          list.substr(at, end == std::string::npos ? end : end - at);
      if (dir.empty())
        places.insert(places.end(), std::begin(system), std::end(system));
      else
        places.push_back(dir);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  places.insert(places.end(), std::begin(system), std::end(system));
  for (const std::string& place : places) {
    // An empty TERMINFO would otherwise turn into paths from the root, such as "/x/xterm".
    if (place.empty()) continue;
    for (const std::string& dir : EntryDirectories(place, type.c_str()))
      if (SoundDescription(dir + "/" + type)) return true;
  }
  return false;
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
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // flag tells an unset variable from one set to nothing.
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
  // Reached when Write failed, perhaps halfway, or the library refused the entry; type_ is still
  // empty.
  Remove();
}

TerminfoFallback::~TerminfoFallback() { Remove(); }

bool TerminfoFallback::Write(const BuiltInTerminfo& entry) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  dir += "/velmarch-terminfo.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) return false;
  // Set only once the directory exists, and together with entry_, which Remove dereferences
  // whenever dir_ is not empty.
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
  // Errors are ignored, since a Write that stopped early leaves some of these unmade. Each file
  // goes before its directory because rmdir takes only empty ones.
  for (const std::string& sub : EntryDirectories(dir_, entry_->name)) {
    unlink((sub + "/" + entry_->name).c_str());
    rmdir(sub.c_str());
  }
  rmdir(dir_.c_str());
  // With this and the flag above cleared, the destructor's call after a failed constructor does
  // nothing.
  dir_.clear();
}

}  // namespace platform
