#include "platform/setup_probe_posix.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_choice_posix.h"
#include "platform/device_posix.h"
#include "platform/line_probe_posix.h"

namespace platform {

LineFacts PosixSetupProbe::Line(const std::string& name) {
  return DescribeLine(name);
}

ConsoleChoice PosixSetupProbe::Console(const std::string& line_name,
                                       int line_fd) {
  ConsoleFacts facts = GatherConsoleFacts(setting_, environment_);
  if (line_fd >= 0) facts.line = IdentitiesOfLine(line_name);
  return ChooseConsole(facts, line_fd);
}

int PosixSetupProbe::WriteAccess(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

bool PosixSetupProbe::MayBeLine(int fd, const std::string& line_name) {
  DeviceIdentity mine = IdentityOfDescriptor(fd);
  for (const DeviceIdentity& line : IdentitiesOfLine(line_name)) {
    // A device that is not there is nobody's line.
    if (line.known && MaybeSame(mine, line)) return true;
  }
  return false;
}

std::string PosixSetupProbe::Absolute(const std::string& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return path;
    full = std::string(here) + "/" + path;
  }
  // "." and ".." taken out by the names alone, as the sysop wrote them.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= full.size()) {
    size_t slash = full.find('/', at);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

}  // namespace platform
