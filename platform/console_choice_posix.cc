#include "platform/console_choice_posix.h"

#include <unistd.h>

#include <utility>

#include "platform/console_posix.h"

namespace platform {

namespace {

const char kLinePrefix[] = "VELMARCH_COM";
// COM1 to COM4 are the serial ports /dev/ttyS0 to 3 when unset and nobody
// is on standard input; a caller who is there is on the line LineKnown
// names.
constexpr int kDefaultPorts = 4;

// The identity of the line a VELMARCH_COMn value names, as far as it names
// a descriptor or a file ("tcp:" and "unix:" name a socket the door
// connects to, never a terminal).
std::vector<DeviceIdentity> NamedLine(const std::string& value) {
  if (value == "stdio") {
    return {IdentityOfDescriptor(0), IdentityOfDescriptor(1)};
  }
  if (value.compare(0, 3, "fd:") == 0) {
    char* end = nullptr;
    long fd = strtol(value.c_str() + 3, &end, 10);
    if (end == value.c_str() + 3 || *end != '\0' || fd < 0) return {};
    return {IdentityOfDescriptor(static_cast<int>(fd))};
  }
  if (value.compare(0, 4, "tcp:") == 0 || value.compare(0, 5, "unix:") == 0) {
    return {};
  }
  return {IdentityOfPath(value)};
}

}  // namespace

ChosenConsole::ChosenConsole(std::string setting,
                             std::vector<std::string> environment)
    : setting_(std::move(setting)), environment_(std::move(environment)) {}

ChosenConsole::~ChosenConsole() = default;

DeviceIdentity ChosenConsole::Wanted() const {
  if (!setting_.empty()) return IdentityOfPath(setting_);
  if (!isatty(0) || !isatty(1)) return DeviceIdentity();
  DeviceIdentity in = IdentityOfDescriptor(0), out = IdentityOfDescriptor(1);
  if (!in.known || !out.known || in.rdev != out.rdev) return DeviceIdentity();
  return in;
}

bool ChosenConsole::ClearOfNamedLines(const DeviceIdentity& wanted,
                                      bool unknown_is_clear) const {
  std::vector<bool> named(kDefaultPorts + 1, false);
  for (const std::string& entry : environment_) {
    if (entry.compare(0, sizeof kLinePrefix - 1, kLinePrefix) != 0) continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string number = entry.substr(sizeof kLinePrefix - 1,
                                      equals - (sizeof kLinePrefix - 1));
    std::string value = entry.substr(equals + 1);
    if (number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (value.empty()) continue;
    if (number.size() == 1 && number[0] >= '1' &&
        number[0] - '0' <= kDefaultPorts) {
      named[number[0] - '0'] = true;
    }
    for (const DeviceIdentity& line : NamedLine(value)) {
      if (unknown_is_clear && !line.known) continue;
      if (MaybeSame(wanted, line)) return false;
    }
  }
  for (int port = 1; port <= kDefaultPorts; ++port) {
    if (named[port]) continue;
    DeviceIdentity serial =
        IdentityOfPath("/dev/ttyS" + std::to_string(port - 1));
    if (serial.known && MaybeSame(wanted, serial)) return false;
  }
  for (int fd : OpenDescriptorsAbove2()) {
    DeviceIdentity left = IdentityOfDescriptor(fd);
    if (left.terminal && MaybeSame(wanted, left)) return false;
  }
  return true;
}

bool ChosenConsole::ClearOfLine(const DeviceIdentity& wanted,
                                int line_fd) const {
  if (MaybeSame(wanted, IdentityOfDescriptor(line_fd))) return false;
  if (line_fd == 0 || line_fd == 1) {
    for (int fd : {0, 1}) {
      if (MaybeSame(wanted, IdentityOfDescriptor(fd))) return false;
    }
  }
  return true;
}

void ChosenConsole::Take(bool clear) {
  if (clear)
    chosen_ = OpenLocalConsole(setting_, false);
  else
    chosen_.reset(new NullConsole);
}

void ChosenConsole::Present(const Screen& screen) {
  if (!chosen_) {
    if (setting_ == "none") {
      Take(false);
    } else {
      DeviceIdentity wanted = Wanted();
      Take(wanted.known && ClearOfNamedLines(wanted));
    }
  }
  chosen_->Present(screen);
}

std::string ChosenConsole::ReadKey() {
  return chosen_ ? chosen_->ReadKey() : std::string();
}

int ChosenConsole::KeyFd() const { return chosen_ ? chosen_->KeyFd() : -1; }

bool ChosenConsole::Draws() const { return !chosen_ || chosen_->Draws(); }

void ChosenConsole::RunShell() {
  if (chosen_) chosen_->RunShell();
}

void ChosenConsole::LineKnown(int line_fd) {
  if (line_known_) return;
  line_known_ = true;
  if (setting_ == "none") {
    if (!chosen_) Take(false);
    return;
  }
  DeviceIdentity wanted = Wanted();
  if (chosen_) {
    // Chosen for a message before the line was known: keep it only when it
    // is not the line after all.
    int line = line_fd == kNoLineNamed ? 0 : line_fd;
    if (chosen_->Draws() && line >= 0 && !ClearOfLine(wanted, line)) {
      Take(false);
    }
    return;
  }
  bool clear =
      wanted.known && (line_fd >= 0 ? ClearOfLine(wanted, line_fd)
                                    : ClearOfNamedLines(
                                          wanted, line_fd == kLineUnopened));
  if (line_fd == kNoLineNamed) {
    // A caller may be on standard input and output: only a terminal the
    // sysop named, and not that one, becomes the console.
    clear = clear && !setting_.empty() && ClearOfLine(wanted, 0);
  }
  Take(clear);
}

}  // namespace platform
