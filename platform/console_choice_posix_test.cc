#include "platform/console_choice_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

DeviceIdentity Terminal(dev_t rdev) {
  DeviceIdentity id;
  id.known = id.terminal = true;
  id.rdev = rdev;
  return id;
}
DeviceIdentity File(ino_t ino) {
  DeviceIdentity id;
  id.known = true;
  id.dev = 1;
  id.ino = ino;
  return id;
}
const DeviceIdentity kUnknown;

// The sysop's terminal is 40; the caller's line 41 unless a case says.
ConsoleFacts Facts(const std::string& setting) {
  ConsoleFacts facts;
  facts.setting = setting;
  facts.wanted = Terminal(40);
  facts.wanted_name = setting.empty() ? "/dev/pts/0" : setting;
  facts.stdio = {File(7), File(8)};
  facts.line = {Terminal(41)};
  return facts;
}

TEST(ChooseConsole, EveryWayTheChoiceGoes) {
  const int kLine = 5;  // any descriptor: the line is open
  struct Case {
    const char* name;
    ConsoleFacts facts;
    int line_fd;
    bool take;
    std::string why;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"none", Facts("none"), kLine, false, "VELMARCH_CONSOLE is none"});
  {
    ConsoleFacts f = Facts("/dev/pts/9");
    f.wanted = kUnknown;
    cases.push_back({"named terminal missing", f, kLine, false,
                     "VELMARCH_CONSOLE names /dev/pts/9, which cannot be "
                     "found"});
  }
  {
    ConsoleFacts f = Facts("");
    f.wanted = kUnknown;
    cases.push_back({"unset, no terminal on stdio", f, kLine, false,
                     "VELMARCH_CONSOLE is unset and standard input and "
                     "output are not one terminal"});
  }
  cases.push_back({"named terminal clear of the line", Facts("/dev/pts/3"),
                   kLine, true,
                   "the terminal /dev/pts/3, named by VELMARCH_CONSOLE"});
  cases.push_back({"stdio terminal clear of the line", Facts(""), kLine, true,
                   "the terminal /dev/pts/0 on standard input and output"});
  {
    ConsoleFacts f = Facts("/dev/pts/3");
    f.line = {File(9), Terminal(40)};
    cases.push_back({"named terminal is the line", f, kLine, false,
                     "the terminal /dev/pts/3 is the caller's line"});
  }
  {
    ConsoleFacts f = Facts("/dev/pts/3");
    f.line = {kUnknown};
    cases.push_back({"a line that cannot be told is taken for it", f, kLine,
                     false, "the terminal /dev/pts/3 is the caller's line"});
  }
  {
    // Before the line is known, every line the environment names counts,
    // the first one that may be the terminal named.
    ConsoleFacts f = Facts("/dev/pts/3");
    f.named = {{"the line VELMARCH_COM2 names (/dev/pts/5)", Terminal(45)},
               {"the line VELMARCH_COM3 names (/dev/pts/3)", Terminal(40)},
               {"descriptor 4", Terminal(40), true}};
    cases.push_back({"named line", f, Console::kNoLine, false,
                     "the terminal /dev/pts/3 may be the line VELMARCH_COM3 "
                     "names (/dev/pts/3)"});
  }
  {
    ConsoleFacts f = Facts("/dev/pts/3");
    f.named = {{"the line VELMARCH_COM2 names (/dev/ttyS9)", kUnknown}};
    cases.push_back({"named line unknown: in doubt the same", f,
                     Console::kNoLine, false,
                     "the terminal /dev/pts/3 may be the line VELMARCH_COM2 "
                     "names (/dev/ttyS9)"});
    cases.push_back({"named line unknown, the line unopened", f,
                     Console::kLineUnopened, true,
                     "the terminal /dev/pts/3, named by VELMARCH_CONSOLE"});
  }
  {
    ConsoleFacts f = Facts("/dev/pts/3");
    f.named = {
        {"descriptor 4, a terminal left open to the door", kUnknown, true}};
    cases.push_back({"a terminal left open counts even unknown", f,
                     Console::kLineUnopened, false,
                     "the terminal /dev/pts/3 may be descriptor 4, a terminal "
                     "left open to the door"});
  }
  cases.push_back({"local by drop file, no terminal named", Facts(""),
                   Console::kNoLineNamed, false,
                   "the drop file calls the session local and a caller may "
                   "be on standard input and output: only a terminal "
                   "VELMARCH_CONSOLE names is taken"});
  {
    ConsoleFacts f = Facts("/dev/pts/3");
    f.stdio = {Terminal(40), Terminal(40)};
    cases.push_back({"local by drop file, the named terminal is stdio", f,
                     Console::kNoLineNamed, false,
                     "the terminal /dev/pts/3 is standard input or output, "
                     "where a caller may be"});
  }
  cases.push_back({"local by drop file, a terminal of its own",
                   Facts("/dev/pts/3"), Console::kNoLineNamed, true,
                   "the terminal /dev/pts/3, named by VELMARCH_CONSOLE"});

  for (const Case& c : cases) {
    ConsoleChoice choice = ChooseConsole(c.facts, c.line_fd);
    EXPECT_EQ(choice.take, c.take) << c.name;
    EXPECT_EQ(choice.why, c.why) << c.name;
  }
}

TEST(GatherConsoleFacts, NamesTheLinesTheEnvironmentNames) {
  ConsoleFacts facts = GatherConsoleFacts(
      "/dev/null", {"VELMARCH_COM2=/dev/null", "VELMARCH_COMX=/dev/null",
                    "VELMARCH_COM3=", "PATH=/bin", "VELMARCH_COM4=tcp:h:1"});
  EXPECT_TRUE(facts.wanted.known);
  EXPECT_EQ(facts.wanted_name, "/dev/null");
  ASSERT_FALSE(facts.named.empty());
  EXPECT_EQ(facts.named[0].what, "the line VELMARCH_COM2 names (/dev/null)");
  EXPECT_TRUE(MaybeSame(facts.named[0].identity, facts.wanted));
  for (const ConsoleFacts::NamedLine& line : facts.named) {
    // COM2 and COM4 are named, so only COM1's and COM3's serial ports
    // stand in for unset lines.
    EXPECT_EQ(line.what.find("COM2's line"), std::string::npos) << line.what;
    EXPECT_EQ(line.what.find("COM4's line"), std::string::npos) << line.what;
    EXPECT_EQ(line.what.find("VELMARCH_COMX"), std::string::npos) << line.what;
  }
  EXPECT_TRUE(facts.line.empty());
}

}  // namespace
}  // namespace platform
