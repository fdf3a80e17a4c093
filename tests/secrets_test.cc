// The real program keeps the caller's password to itself: it goes back into
// the drop file and is never sent to the caller, written to standard output
// or error, or left in any other file, whether the visit ends by a hang-up
// or by a failure.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kPasswordLine = 14;

// Where `secret` shows in `bytes`, in any case; npos when nowhere.
size_t SecretAt(const std::string& bytes, const std::string& secret) {
  std::string upper = bytes, wanted = secret;
  for (std::string* s : {&upper, &wanted}) {
    std::transform(s->begin(), s->end(), s->begin(),
                   [](unsigned char c) { return std::toupper(c); });
  }
  return upper.find(wanted);
}

std::string Around(const std::string& bytes, size_t at) {
  if (at == std::string::npos) return "";
  return Escaped(bytes.substr(at < 40 ? 0 : at - 40, 100));
}

using SecretsTest = E2eTest;

TEST_F(SecretsTest, ProgramKeepsThePasswordToItself) {
  struct Case {
    const char* name;
    bool log_is_a_directory;  // QORVAN.DAT cannot be opened: a failure
  } cases[] = {
      {"the caller hangs up at the menu", false},
      {"the question log cannot be opened", true},
  };
  for (const Case& c : cases) {
    DoorRun run;
    run.CopyArt();
    run.WriteConfig();
    std::vector<std::string> bbs = DoorRun::SampleDoorSys();
    const std::string password = bbs[kPasswordLine - 1];
    ASSERT_FALSE(password.empty());
    run.WriteDoorSys(bbs);
    const std::string bbs_drop = Joined(bbs);
    const std::string drop = std::string(kNodeDir) + "/DOOR.SYS";
    if (c.log_is_a_directory) {
      fs::create_directories(run.Path(std::string(kDoorDir) + "/QORVAN.DAT"));
    }

    ASSERT_TRUE(run.Start()) << c.name;
    ASSERT_TRUE(run.ReadUntil(CURSOR_REQUEST, 30))
        << c.name << ": the cursor query never came";
    if (c.log_is_a_directory) {
      EXPECT_EQ(run.WaitExit(30), 0) << c.name;
    } else {
      ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), 30))
          << c.name << ": the menu never came";
      run.HangUp();
      EXPECT_EQ(run.WaitExit(30), 0) << c.name;
    }

    size_t at = SecretAt(run.Received(), password);
    EXPECT_EQ(at, std::string::npos)
        << c.name << ": the caller got: " << Around(run.Received(), at);
    // Every file the run left but the drop file is free of it, the door's
    // standard output and error among them.
    for (const auto& entry : fs::recursive_directory_iterator(run.Path(""))) {
      if (!entry.is_regular_file()) continue;
      std::string name = fs::relative(entry.path(), run.Path("")).string();
      if (name == drop) continue;
      std::string bytes = run.ReadFile(name);
      size_t found = SecretAt(bytes, password);
      EXPECT_EQ(found, std::string::npos)
          << c.name << ": " << name << " holds it: " << Around(bytes, found);
    }
    std::vector<std::string> back = SplitCrLf(run.ReadFile(drop));
    ASSERT_EQ(back.size(), 52u) << c.name;
    EXPECT_EQ(back[kPasswordLine - 1], password) << c.name;
    const std::string error_log = std::string(kDoorDir) + "/VLMRCH.ERR";
    if (c.log_is_a_directory) {
      EXPECT_EQ(run.ReadFile(drop), bbs_drop) << c.name;
      std::string log = run.ReadFile(error_log);
      EXPECT_EQ(SplitCrLf(log).size(), 1u) << c.name << ": " << log;
      EXPECT_EQ(log.rfind("Velmarch: ERROR #  75  in Line 0  ON ", 0), 0u)
          << c.name << ": " << log;
    } else {
      EXPECT_NE(run.ReadFile(drop), bbs_drop)
          << c.name << ": nothing written back";
      EXPECT_FALSE(run.HasFile(error_log)) << c.name;
    }
  }
}

}  // namespace
}  // namespace e2e
