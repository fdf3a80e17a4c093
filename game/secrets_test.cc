// The caller's password, read from the drop file, goes back into the drop
// file and nowhere else: not on the sysop's screen, not to the caller, not
// into the error log, standard error or any other file of the door.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/drop_test_lines.h"
#include "frame/error_handler.h"
#include "base/session_record.h"
#include "game/game.h"
#include "testing/fake_faulty_files.h"
#include "testing/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using platform::FileFault;
using platform::FileOp;

void Door() { GameMain(); }

constexpr char kPassword[] = "OWL7NEST";
constexpr int kPasswordLine = 14;
constexpr char kMenuText[] = "1) Ask  2) Leave";

const std::map<std::string, std::string> kScreens = {
    {"QORVAN1.ANS", "\x1b[s\x1b[2J\x1b[1;33mQUORVANE\x1b[0m\r\n\x1b[u"},
    {"QORVAN2.ANS", std::string("\x1b[s\x1b[2J") + kMenuText + "\r\n\x1b[u"},
    {"QORVAN3.ANS", "\x1b[s\x1b[2JThe oracle says:\r\n\x1b[u"},
};

// Where the password shows in `bytes`, in any case; npos when nowhere.
size_t PasswordAt(const std::string& bytes) {
  std::string upper = bytes;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return upper.find(kPassword);
}

std::string Around(const std::string& bytes, size_t at) {
  size_t from = at < 40 ? 0 : at - 40;
  return bytes.substr(from, 80 + sizeof kPassword);
}

std::string ReadAllOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file below `dir` but the drop file must be free of the password.
void ExpectNoFileHolds(const std::string& dir, const std::string& drop,
                       const std::string& label) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), dir).string();
    if (name == drop) continue;
    std::string bytes = ReadAllOf(entry.path().string());
    size_t at = PasswordAt(bytes);
    EXPECT_EQ(at, std::string::npos)
        << label << ": " << name << " holds the password: "
        << (at == std::string::npos ? "" : Around(bytes, at));
  }
}

// The DOOR.SYS a BBS leaves, the password on its line, `changes` made.
std::string DoorSys(const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines = SampleDoorSys();
  EXPECT_EQ(lines[kPasswordLine - 1], kPassword);
  for (const auto& [line, text] : changes) lines[line - 1] = text;
  return CrLfFile(lines);
}

// Standard error of this process, caught in a file of its own while the
// catcher lives.
class StderrCatcher {
 public:
  StderrCatcher() {
    char name[] = "/tmp/quorvane-stderr-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCatcher() {
    Release();
    if (!path_.empty()) unlink(path_.c_str());
  }
  // Gives standard error back; returns what was caught.
  std::string Release() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    return path_.empty() ? "" : ReadAllOf(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// The sysop's terminal, looked at every time the door brings it up to date.
class WatchedConsole : public platform::Console {
 public:
  explicit WatchedConsole(platform::Console* base) : base_(base) {}
  void Present(const platform::Screen& screen) override {
    Look(screen);
    base_->Present(screen);
  }
  std::string ReadKey() override { return base_->ReadKey(); }
  int KeyFd() const override { return base_->KeyFd(); }
  void RunShell() override { base_->RunShell(); }

  void Look(const platform::Screen& screen) {
    ++looks;
    for (int row = 1; row <= platform::Screen::kRows; ++row) {
      std::string text = screen.RowText(row);
      if (seen.empty() && PasswordAt(text) != std::string::npos) {
        seen = "row " + std::to_string(row) + ": " + text;
      }
    }
  }

  int looks = 0;
  std::string seen;  // the first row that showed the password

 private:
  platform::Console* base_;
};

struct SecretsTest : testing::Test {};

// A whole session in-process: the caller answers the cursor query and asks
// three questions, the sysop calls up the key legend and gives the caller
// more time. The local screen is looked at every time the door presents it
// and after every pause.
TEST_F(SecretsTest, PasswordGoesOnlyBackIntoTheDropFile) {
  struct Case {
    const char* name;
    std::map<int, std::string> changes;  // to the BBS's DOOR.SYS
    std::vector<FileFault> faults;
    bool written_back;
  } cases[] = {
      {"a whole session", {}, {}, true},
      {"the question log fails",
       {},
       {{EIO, 0, FileOp::kWrite, "QORVAN.DAT"}},
       false},
      {"the write-back fails", {}, {{ENOSPC, 0, FileOp::kRename, ""}}, false},
      {"a number too large after the password", {{16, "99999"}}, {}, false},
  };
  for (const Case& c : cases) {
    platform::FakePlatform fake;
    ResetSession();
    platform::FaultyFileSystem faulty(&fake.files);
    WatchedConsole console(&fake.console);
    platform::Services services = platform::Installed();
    services.files = &faulty;
    services.console = &console;
    platform::Install(services);
    for (const FileFault& fault : c.faults) faulty.Inject(fault);

    fake.clock.Set(2026, 7, 3, 14, 19, 50);
    fake.WriteFile("QRV.CFG",
                   CrLfFile({"DOOR.SYS", "Night Owl BBS", "Tobias", "Ren"}));
    for (const auto& [name, bytes] : kScreens) fake.WriteFile(name, bytes);
    const std::string bbs_drop = DoorSys(c.changes);
    fake.WriteFile("DOOR.SYS", bbs_drop);
    fake.system.tail = "QRV.CFG";
    fake.console.PressExtended(platform::keys::kHome);
    fake.console.PressExtended(platform::keys::kUp);

    bool answered = false, typed = false;
    fake.clock.on_sleep = [&] {
      console.Look(fake.screen);
      if (!answered && fake.line.sent.find("\x1b[6n") != std::string::npos) {
        fake.line.Type("\x1b[25;80R");
        answered = true;
      } else if (answered && !typed && fake.line.input.empty()) {
        for (int n = 1; n <= 3; ++n) {
          fake.line.Type("1Is it " + std::to_string(n) + "?\r");
        }
        typed = true;
      }
    };

    StderrCatcher stderr_catcher;
    EXPECT_EQ(RunDoor(&Door), 0) << c.name;
    std::string caught = stderr_catcher.Release();
    fake.clock.on_sleep = nullptr;
    console.Look(fake.screen);

    EXPECT_GT(console.looks, 1) << c.name;
    EXPECT_EQ(console.seen, "") << c.name << ": the local screen showed it";
    size_t at = PasswordAt(fake.line.sent);
    EXPECT_EQ(at, std::string::npos)
        << c.name << ": sent to the caller: " << Around(fake.line.sent, at);
    EXPECT_EQ(PasswordAt(caught), std::string::npos)
        << c.name << ": on standard error: " << caught;
    ExpectNoFileHolds(fake.dir, "DOOR.SYS", c.name);

    // The door held the password all along, and hands it back.
    std::vector<std::string> drop = CrLfLines(fake.ReadFile("DOOR.SYS"));
    ASSERT_EQ(drop.size(), 52u) << c.name;
    EXPECT_EQ(drop[kPasswordLine - 1], kPassword) << c.name;
    if (c.written_back) {
      EXPECT_NE(fake.ReadFile("DOOR.SYS"), bbs_drop) << c.name;
      EXPECT_EQ(fake.ReadFile("VLMRCH.ERR"), "") << c.name;
    } else {
      EXPECT_EQ(fake.ReadFile("DOOR.SYS"), bbs_drop) << c.name;
      EXPECT_EQ(CrLfLines(fake.ReadFile("VLMRCH.ERR")).size(), 1u)
          << c.name << ": no failure was reported";
    }
  }
}

}  // namespace
