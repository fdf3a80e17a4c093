// The BBS guide's wrapper and configuration, taken word for word from
// docs/bbs.md (only the guide's example paths replaced by the run's), run
// the way each package starts a door: its drop file laid out as that
// package writes it, the caller where it puts the caller, and the
// placeholder it fills in as the wrapper's argument. A guide that stops
// working fails here.

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

const char kQuestion[] = "Is the guide right?";

std::string ReadGuide() {
  std::ifstream in(std::string(QUORVANE_ART_DIR) + "/../docs/bbs.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The block indented by four blanks that follows the line holding
// `before`, without its indentation.
std::string BlockAfter(const std::string& guide, const std::string& before) {
  size_t at = guide.find(before);
  if (at == std::string::npos) return "";
  std::istringstream lines(guide.substr(guide.find('\n', at) + 1));
  std::string line, block;
  bool started = false;
  while (std::getline(lines, line)) {
    if (line.compare(0, 4, "    ") == 0) {
      started = true;
      block += line.substr(4) + "\n";
    } else if (!line.empty() || started) {
      if (started) break;
    }
  }
  while (block.size() > 1 && block[block.size() - 2] == '\n') block.pop_back();
  return block;
}

void ReplaceAll(std::string* s, const std::string& what,
                const std::string& with) {
  for (size_t at = s->find(what); at != std::string::npos;
       at = s->find(what, at + with.size())) {
    s->replace(at, what.size(), with);
  }
}

struct GuideCase {
  const char* name;
  const char* drop_name;   // in the node directory, as the package names it
  std::string drop;        // as the package writes it
  const char* cfg_line1;   // line 1 of quorvane.cfg for this kind
  // The wrapper's argument: the node directory, or "1" for the node's
  // number.
  bool by_number;
  // The BBS starts the wrapper from a directory of its own, naming the
  // node directory relative to it.
  bool relative = false;
};

void PrintTo(const GuideCase& c, std::ostream* os) { *os << c.name; }

std::string Lf(const std::vector<std::string>& lines) {
  return Joined(lines, "\n");
}

class GuideTest : public E2eTest,
                  public testing::WithParamInterface<GuideCase> {};

// The guide's wrapper with its default settings (a caller on standard
// input and output), and the guide's quorvane.cfg with line 1 as its text
// says for the kind: the caller plays a question and leaves.
TEST_P(GuideTest, WrapperAsWrittenStartsTheDoorForTheCaller) {
  const GuideCase& c = GetParam();
  std::string guide = ReadGuide();
  ASSERT_FALSE(guide.empty()) << "docs/bbs.md not found";
  std::string wrapper = BlockAfter(guide, "A small wrapper does the rest:");
  std::string config = BlockAfter(guide, "with this `quorvane.cfg`");
  ASSERT_EQ(wrapper.compare(0, 9, "#!/bin/sh"), 0) << wrapper;
  ASSERT_EQ(config.compare(0, 8, "%PCBDIR%"), 0) << config;

  DoorRun run;
  run.CopyArt();
  std::string door = run.Path(kDoorDir);
  ReplaceAll(&wrapper, "/opt/quorvane/bin/quorvane", QUORVANE_BINARY);
  ReplaceAll(&wrapper, "/bbs/doors/quorvane", door);
  ReplaceAll(&wrapper, "NODES=/bbs/nodes/node", "NODES=" + run.Path("node"));
  const std::string wrapper_path = std::string(kDoorDir) + "/run";
  run.WriteFile(wrapper_path, wrapper);
  chmod(run.Path(wrapper_path).c_str(), 0755);
  // The guide's configuration, line 1 as the guide says for this kind.
  std::string first = config.substr(0, config.find('\n'));
  config.replace(0, first.size(), c.cfg_line1);
  ReplaceAll(&config, "\n", "\r\n");
  run.WriteFile(std::string(kDoorDir) + "/quorvane.cfg", config);

  const std::string drop = std::string(kNodeDir) + "/" + c.drop_name;
  run.WriteFile(drop, c.drop);
  run.OpenLine(CallerLine::kStdio);
  run.UnsetEnv("VELMARCH_COM1");
  if (c.relative) {
    run.WriteFile("bbs", "#!/bin/sh\ncd \"$(dirname \"$0\")\" && exec " +
                             wrapper_path + " \"$@\"\n");
    chmod(run.Path("bbs").c_str(), 0755);
    run.UseProgram(run.Path("bbs"));
    ASSERT_TRUE(run.Start({kNodeDir}));
  } else {
    run.UseProgram(run.Path(wrapper_path));
    ASSERT_TRUE(run.Start({c.by_number ? "1" : run.Path(kNodeDir)}));
  }

  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("1" + std::string(kQuestion) + "\r");
  ASSERT_TRUE(run.ReadUntil(QuestionEcho(kQuestion), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  // The goodbye names the guide's BBS, line 2 of its quorvane.cfg.
  ASSERT_TRUE(run.ReadUntil("Thank you for using ", kScreenWait));
  ASSERT_TRUE(run.ReadUntil("My Own BBS", kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"),
            Record(kQuestion));
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Packages, GuideTest,
    testing::Values(
        // Standard I/O: DOOR32.SYS comm type 0, handle -1, LF, lower case.
        GuideCase{"SynchronetStdio", "door32.sys",
                  Lf({"0", "-1", "115200", "Synchronet BBS for Linux", "7",
                      "Ada Ferrow", "ada", "60", "58", "1", "1"}),
                  "%PCBDIR%DOOR32.SYS", false},
        GuideCase{"SynchronetRelativeNode", "door32.sys",
                  Lf({"0", "-1", "115200", "Synchronet BBS for Linux", "7",
                      "Ada Ferrow", "ada", "60", "58", "1", "1"}),
                  "%PCBDIR%DOOR32.SYS", false, true},
        // io: stdio: DOOR32.SYS comm type 2 with no handle, CR LF.
        GuideCase{"EnigmaStdio", "DOOR32.SYS",
                  Joined({"2", "-1", "57600", "Harbour Light", "3", "ada",
                          "ada", "10", "546", "1", "1"}),
                  "%PCBDIR%DOOR32.SYS", false},
        // dropFileType BBSDEV with io: stdio: the file says where the
        // caller is and in which character set.
        GuideCase{"EnigmaBbsdev", "BBSDEV.DRP",
                  Joined({"1.0", "stdio", "", "Wren", "550e8400", "80", "25",
                          "Y", "N", "", "", "IBM437", "en-US", "ENiGMA",
                          "Harbour Light", "Tobias Ren", "20", "1", "N"}),
                  "%PCBDIR%BBSDEV.DRP", false},
        // STDIO chain: DOOR.SYS with COM1 and LF, the node by number.
        GuideCase{"WwivDoorSys", "door.sys", Lf(DoorRun::SampleDoorSys()),
                  "%PCBDIR%DOOR.SYS", true}),
    [](const testing::TestParamInfo<GuideCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace e2e
