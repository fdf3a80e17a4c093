#include "platform/console_choice_posix.h"

#include <unistd.h>

#include <utility>

#include "platform/console_posix.h"
#include "platform/line_posix.h"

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

ConsoleFacts GatherConsoleFacts(const std::string& setting,
                                const std::vector<std::string>& environment) {
  ConsoleFacts facts;
  facts.setting = setting;
  facts.stdio = {IdentityOfDescriptor(0), IdentityOfDescriptor(1)};
  if (!setting.empty()) {
    facts.wanted = IdentityOfPath(setting);
    facts.wanted_name = setting;
  } else if (isatty(0) && isatty(1)) {
    const DeviceIdentity& in = facts.stdio[0];
    const DeviceIdentity& out = facts.stdio[1];
    if (in.known && out.known && in.rdev == out.rdev) {
      facts.wanted = in;
      const char* name = ttyname(0);
      facts.wanted_name = name != nullptr ? name : "standard input";
    }
  }

  std::vector<bool> named(kDefaultPorts + 1, false);
  for (const std::string& entry : environment) {
    if (entry.compare(0, sizeof kLinePrefix - 1, kLinePrefix) != 0) continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string number =
        entry.substr(sizeof kLinePrefix - 1, equals - (sizeof kLinePrefix - 1));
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
      facts.named.push_back(
          {"the line " + entry.substr(0, equals) + " names (" + value + ")",
           line, false});
    }
  }
  facts.stdin_may_be_line = !named[1] && StandardInputIsLine();
  for (int port = 1; port <= kDefaultPorts; ++port) {
    if (named[port]) continue;
    std::string path = "/dev/ttyS" + std::to_string(port - 1);
    DeviceIdentity serial = IdentityOfPath(path);
    if (!serial.known) continue;
    facts.named.push_back({"the serial port " + path + ", COM" +
                               std::to_string(port) + "'s line while " +
                               kLinePrefix + std::to_string(port) + " is unset",
                           serial, false});
  }
  for (int fd : OpenDescriptorsAbove2()) {
    DeviceIdentity left = IdentityOfDescriptor(fd);
    if (!left.terminal) continue;
    facts.named.push_back({"descriptor " + std::to_string(fd) +
                               ", a terminal left open to the door",
                           left, true});
  }
  return facts;
}

std::vector<DeviceIdentity> LineIdentities(int line_fd) {
  std::vector<DeviceIdentity> line = {IdentityOfDescriptor(line_fd)};
  if (line_fd == 0 || line_fd == 1) {
    for (int fd : {0, 1}) line.push_back(IdentityOfDescriptor(fd));
  }
  return line;
}

bool ClearOfLine(const DeviceIdentity& wanted,
                 const std::vector<DeviceIdentity>& line) {
  for (const DeviceIdentity& id : line) {
    if (MaybeSame(wanted, id)) return false;
  }
  return true;
}

ConsoleChoice ChooseConsole(const ConsoleFacts& facts, int line_fd) {
  const std::string& name = facts.wanted_name;
  if (facts.setting == "none") return {false, "VELMARCH_CONSOLE is none"};
  if (!facts.wanted.known) {
    if (!facts.setting.empty()) {
      return {false, "VELMARCH_CONSOLE names " + facts.setting +
                         ", which cannot be found"};
    }
    return {false,
            "VELMARCH_CONSOLE is unset and standard input and output are "
            "not one terminal"};
  }
  if (line_fd >= 0) {
    if (!ClearOfLine(facts.wanted, facts.line)) {
      return {false, "the terminal " + name + " is the caller's line"};
    }
  } else {
    // With the line unopened, a named line that cannot be told is no
    // terminal of anyone's.
    bool unknown_is_clear = line_fd == Console::kLineUnopened;
    for (const ConsoleFacts::NamedLine& line : facts.named) {
      if (unknown_is_clear && !line.identity.known && !line.left_open) {
        continue;
      }
      if (MaybeSame(facts.wanted, line.identity)) {
        return {false, "the terminal " + name + " may be " + line.what};
      }
    }
  }
  if (line_fd == kBeforeLine && facts.stdin_may_be_line &&
      !ClearOfLine(facts.wanted, facts.stdio)) {
    return {false, "the terminal " + name +
                       " is standard input and output, where the caller is "
                       "while VELMARCH_COM1 is unset"};
  }
  if (line_fd == Console::kNoLineNamed) {
    // A caller may be on standard input and output: only a terminal the
    // sysop named, and not that one, becomes the console.
    if (facts.setting.empty()) {
      return {false,
              "the drop file calls the session local and a caller may be on "
              "standard input and output: only a terminal VELMARCH_CONSOLE "
              "names is taken"};
    }
    if (!ClearOfLine(facts.wanted, facts.stdio)) {
      return {false, "the terminal " + name +
                         " is standard input or output, where a caller may "
                         "be"};
    }
  }
  if (!facts.setting.empty()) {
    return {true, "the terminal " + name + ", named by VELMARCH_CONSOLE"};
  }
  return {true, "the terminal " + name + " on standard input and output"};
}

ChosenConsole::ChosenConsole(std::string setting,
                             std::vector<std::string> environment)
    : setting_(std::move(setting)), environment_(std::move(environment)) {}

ChosenConsole::~ChosenConsole() = default;

void ChosenConsole::Take(bool clear) {
  if (clear)
    chosen_ = OpenLocalConsole(setting_, false);
  else
    chosen_.reset(new NullConsole);
}

void ChosenConsole::Present(const Screen& screen) {
  if (!chosen_) {
    Take(ChooseConsole(GatherConsoleFacts(setting_, environment_),
                       kBeforeLine)
             .take);
  }
  chosen_->Present(screen);
}

std::string ChosenConsole::ReadKey() {
  return chosen_ ? chosen_->ReadKey() : std::string();
}

int ChosenConsole::KeyFd() const { return chosen_ ? chosen_->KeyFd() : -1; }

void ChosenConsole::KeyFdQuiet() {
  if (chosen_) chosen_->KeyFdQuiet();
}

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
  ConsoleFacts facts = GatherConsoleFacts(setting_, environment_);
  if (chosen_) {
    // Chosen for a message before the line was known: keep it only when it
    // is not the line after all.
    int line = line_fd == kNoLineNamed ? 0 : line_fd;
    if (chosen_->Draws() && line >= 0 &&
        !ClearOfLine(facts.wanted, LineIdentities(line))) {
      Take(false);
    }
    return;
  }
  if (line_fd >= 0) facts.line = LineIdentities(line_fd);
  Take(ChooseConsole(facts, line_fd).take);
}

}  // namespace platform
