// The door's command-line queries and its installed layout, run with the
// real program and the real cmake --install.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
        "/quorvane-install.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Finished {
  int status = -1;  // the exit code, or -1 when the program did not exit
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n > 0) bytes.append(buffer, n);
    else if (errno != EINTR) break;
  }
  return bytes;
}

// Runs `argv` in `dir` with standard input from /dev/null and the sysop's
// console off, and waits for it to end.
Finished RunProgram(const std::vector<std::string>& argv,
                    const std::string& dir) {
  Finished result;
  int out[2], err[2];
  if (pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VELMARCH_CONSOLE", "none", 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // The door writes little; reading one pipe to its end and then the other
  // cannot fill either.
  result.out = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandLineTest, VersionAloneIsPrintedAndNothingElseHappens) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  Finished run = RunProgram({QUORVANE_BINARY, "--version"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Quorvane 1.00\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(CommandLineTest, HelpAloneIsAShortUsageAndNothingElseHappens) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  Finished run = RunProgram({QUORVANE_BINARY, "--help"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: quorvane CONFIG-FILE", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("quorvane LOCAL\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("VELMARCH_CONSOLE"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Names(dir.path()).empty());
}

// Anything but the bare query is a command tail like any other: its first
// word is the configuration path, which is missing here, so the door logs
// "File not found" at the configuration file's location.
TEST(CommandLineTest, QueryWithMoreInTheTailIsAConfigurationPath) {
  const std::vector<std::string> cases[] = {
      {"--help", "extra"},
      {"--version", "/5"},
      {"--HELP"},
  };
  for (const auto& tail : cases) {
    std::string name = tail[0] + (tail.size() > 1 ? " " + tail[1] : "");
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), tail.begin(), tail.end());
    Finished run = RunProgram(argv, dir.path());
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, "") << name;
    std::string log = FileBytes(dir.path() + "/VLMRCH.ERR");
    EXPECT_EQ(log.rfind("Velmarch: ERROR #  53  in Line 10  ON ", 0), 0u)
        << name << ": " << log;
  }
}

TEST(InstallTest, PrefixHoldsProgramDoorDirectoryAndManualPage) {
  fs::path build = fs::path(QUORVANE_BINARY).parent_path();
  fs::path source = fs::path(QUORVANE_ART_DIR).parent_path();
  if (!fs::exists(build / "cmake_install.cmake"))
    GTEST_SKIP() << "no install rules in " << build;
  TempDir prefix;
  ASSERT_FALSE(prefix.path().empty());

  Finished install = RunProgram(
      {"cmake", "--install", build.string(), "--prefix", prefix.path()},
      prefix.path());
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  std::string program = prefix.path() + "/bin/quorvane";
  Finished version = RunProgram({program, "--version"}, prefix.path());
  EXPECT_EQ(version.out, "Quorvane 1.00\n");

  // The door directory: every piece of artwork, byte for byte, and the
  // sample configuration with the four lines the door reads.
  std::string door = prefix.path() + "/share/quorvane";
  std::vector<std::string> art = Names(QUORVANE_ART_DIR);
  ASSERT_FALSE(art.empty());
  std::vector<std::string> expected = art;
  expected.push_back("quorvane.cfg.sample");
  expected.push_back("install-xtrn.ini");
  expected.push_back("quorvane.cfg.synchronet");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(door), expected);
  for (const std::string& name : art)
    EXPECT_EQ(FileBytes(door + "/" + name),
              FileBytes(std::string(QUORVANE_ART_DIR) + "/" + name))
        << name;
  std::istringstream sample(FileBytes(door + "/quorvane.cfg.sample"));
  std::string line;
  ASSERT_TRUE(std::getline(sample, line));
  const std::string kind = "/DOOR.SYS";
  EXPECT_TRUE(line.size() > kind.size() &&
              line.compare(line.size() - kind.size(), kind.size(), kind) == 0)
      << line;
  for (int n = 2; n <= 4; ++n) {
    ASSERT_TRUE(std::getline(sample, line)) << "line " << n;
    EXPECT_FALSE(line.empty()) << "line " << n;
  }

  std::string page = FileBytes(prefix.path() + "/share/man/man1/quorvane.1");
  EXPECT_EQ(page.rfind(".TH QUORVANE 1 ", 0), 0u);
  EXPECT_EQ(page, FileBytes((source / "docs" / "quorvane.1").string()));

  // man finds the page once the prefix's bin/ is on PATH, as the install
  // guide says.
  if (system("command -v man >/dev/null 2>&1") == 0) {
    Finished man = RunProgram(
        {"/bin/sh", "-c",
         "PATH=\"$0/bin:$PATH\" man -w quorvane", prefix.path()},
        prefix.path());
    EXPECT_EQ(man.out, prefix.path() + "/share/man/man1/quorvane.1\n")
        << man.err;
  }
  // The trial listener and the session wrapper it runs, side by side.
  for (const char* script : {"trial-listener", "door-session"}) {
    std::string path = prefix.path() + "/share/doc/quorvane/examples/" + script;
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
  }
}

}  // namespace
