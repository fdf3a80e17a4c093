/*
 * Tests the choice of a built-in description, the look on disk, and what the fallback does to
 * TERMINFO and the temporary directory. The fixture points TMPDIR, HOME and TERMINFO_DIRS into a
 * scratch directory, and the tests set TERMINFO themselves. The callbacks given to the fallback
 * either answer by rote or ask the real library through CursorAddressing; by recording or counting
 * the questions, they show which way the constructor went.
 */
#include "platform/terminfo_fallback_posix.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/scoped_env.h"
#include "testing/scratch_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::ScratchDir;

// Only the front of the name decides: screen.xterm-256color is a screen, whatever follows the dot.
TEST(NearestBuiltInTerminfo, ByTheTypesName) {
  const struct {
    const char* type;
    const char* built_in;
  } cases[] = {
      {"xterm", "xterm"},
      {"xterm-256color", "xterm"},
      {"xterm-kitty", "xterm"},
      {"xterm-nosuchterm", "xterm"},
      {"linux", "linux"},
      {"linux-16color", "linux"},
      {"screen", "screen"},
      {"screen-256color", "screen"},
      {"screen.xterm-256color", "screen"},
      {"tmux", "screen"},
      {"tmux-256color", "screen"},
      {"vt100", "vt100"},
      {"vt220", "vt100"},
      {"rxvt-unicode", "vt100"},
      {"ansi", "vt100"},
      {"nosuchterm", "vt100"},
      // The name must start so; a name that only holds it is another kind.
      {"sxterm", "vt100"},
      {"xter", "vt100"},
      {"gnome-screen", "vt100"},
      {"Xterm", "vt100"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.built_in, NearestBuiltInTerminfo(c.type).name) << c.type;
}

std::string Contents(const std::string& path) {
  // A file that cannot be opened reads as "", so a missing entry shows up as a mismatch.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the library reads for `type` from the database it sees now: the
// cursor addressing, "" when it finds no description.
std::string CursorAddressing(const std::string& type) {
  // setupterm replaces the library's current terminal, so the one before is kept to be put back.
  TERMINAL* before = cur_term;
  int found = 0;
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::string cup;
  // With a place given for the error code, setupterm returns ERR for an unknown type; given a null
  // pointer it would print a message and exit the test program.
  if (setupterm(type.c_str(), fd, &found) == OK) {
    char* s = tigetstr("cup");
    // tigetstr has two failure values: null for a capability the description lacks, and -1 for a
    // name that is no string capability. The text is copied here because del_curterm frees the
    // description it belongs to.
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) cup = s;
    // set_curterm returns the terminal it replaces, here the one just set up, and that one is
    // freed.
    del_curterm(set_curterm(before));
  }
  close(fd);
  return cup;
}

// The environment of a machine with no description for the types the
// tests name: the places the library looks besides its own directories
// (which hold no such names) are empty, and temporary directories are made
// in a scratch directory the test can look into.
struct TerminfoFallbackTest : testing::Test {
  // The order of the members matters: tmp_ needs scratch_, and tmpdir_ needs tmp_. They are
  // destroyed in reverse, so the scratch directory outlives the variables that name places in it.
  ScratchDir scratch_;
  std::string tmp_ = scratch_.Make("tmp");
  ScopedEnv tmpdir_{"TMPDIR", tmp_.c_str()};
  ScopedEnv home_{"HOME", scratch_.Make("home").c_str()};
  ScopedEnv dirs_{"TERMINFO_DIRS", scratch_.Make("dirs").c_str()};
};

TEST_F(TerminfoFallbackTest, TypeTheMachineHasChangesNothing) {
  const std::string terminfo = scratch_.Make("terminfo");
  ScopedEnv env("TERMINFO", terminfo.c_str());
  std::vector<std::string> asked;
  TerminfoFallback fallback("xterm-256color", [&](const std::string& type) {
    asked.push_back(type);
    return true;
  });
  EXPECT_EQ("xterm-256color", fallback.Type());
  // One question, for the type itself: a yes ends the constructor before it writes anything or
  // touches TERMINFO.
  EXPECT_EQ(std::vector<std::string>{"xterm-256color"}, asked);
  EXPECT_EQ("", fallback.Directory());
  EXPECT_STREQ(terminfo.c_str(), getenv("TERMINFO"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_F(TerminfoFallbackTest, TypeTheMachineLacksIsReadFromABuiltInOne) {
  const std::string terminfo = scratch_.Make("terminfo");
  const struct {
    const char* type;
    const char* built_in;
    const char* letter;  // the entry's directories
    const char* hex;
  } cases[] = {
      {"xterm-nosuchterm", "xterm", "x", "78"},
      {"linux-nosuchterm", "linux", "l", "6c"},
      {"tmux-nosuchterm", "screen", "s", "73"},
      {"nosuchterm", "vt100", "v", "76"},
  };
  // Each case runs with TERMINFO unset and then set, so that both ways of putting it back,
  // unsetenv and setenv, are taken.
  for (const char* before :
       {static_cast<const char*>(nullptr), terminfo.c_str()})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.type) + (before ? " TERMINFO set" : ""));
      ScopedEnv env("TERMINFO", before);
      ASSERT_EQ("", CursorAddressing(c.type)) << "the machine has it";
      std::string dir, cup;
      {
        // The first question is refused without asking the library, which forces the fallback. The
        // second goes to the real library, and so proves that it can read the written entry.
        TerminfoFallback fallback(c.type, [&](const std::string& type) {
          if (type == c.type) return false;
          EXPECT_EQ(c.built_in, type);
          // The callback runs inside the constructor, after TERMINFO has been changed, so this is
          // the new directory's name.
          const char* now = getenv("TERMINFO");
          dir = now != nullptr ? now : "";
          cup = CursorAddressing(type);
          return !cup.empty();
        });
        EXPECT_EQ(c.built_in, fallback.Type());
        // The sequence is 16 characters long; what a description may add after it, such as a
        // padding delay, is left out of the comparison.
        EXPECT_EQ("\x1b[%i%p1%d;%p2%dH", cup.substr(0, 16));
        // A private directory of the temporary ones, holding the entry in
        // both layouts, byte for byte.
        EXPECT_EQ(dir, fallback.Directory());
        EXPECT_EQ(std::filesystem::path(tmp_),
                  std::filesystem::path(dir).parent_path());
        struct stat st;
        ASSERT_EQ(0, stat(dir.c_str(), &st));
        // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700.
        EXPECT_EQ(0700u, st.st_mode & 07777);
        const BuiltInTerminfo& entry = NearestBuiltInTerminfo(c.type);
        const std::string bytes(reinterpret_cast<const char*>(entry.bytes),
                                entry.size);
        for (const char* sub : {c.letter, c.hex})
          EXPECT_EQ(bytes, Contents(dir + "/" + sub + "/" + c.built_in)) << sub;
      }
      // Afterwards the environment is as it was and the directory gone.
      if (before == nullptr)
        EXPECT_EQ(nullptr, getenv("TERMINFO"));
      else
        EXPECT_STREQ(before, getenv("TERMINFO"));
      // The fallback's block has ended, so its destructor has already run.
      EXPECT_TRUE(std::filesystem::is_empty(tmp_));
    }
}

TEST_F(TerminfoFallbackTest, NoBuiltInWithoutATemporaryDirectory) {
  ScopedEnv env("TERMINFO", nullptr);
  const std::string file = scratch_.path() + "/not-a-directory";
  std::ofstream(file) << "x";
  // A regular file cannot hold a directory, so mkdtemp fails and Write returns before dir_ is set.
  ScopedEnv tmpdir("TMPDIR", file.c_str());
  int asked = 0;
  TerminfoFallback fallback("nosuchterm", [&](const std::string&) {
    ++asked;
    return false;
  });
  EXPECT_EQ("", fallback.Type());
  // The second question is asked only after a description has been written, so here there is just
  // the first.
  EXPECT_EQ(1, asked);
  EXPECT_EQ(nullptr, getenv("TERMINFO"));
}

TEST_F(TerminfoFallbackTest, BuiltInTheLibraryRefusesIsTidiedAway) {
  ScopedEnv env("TERMINFO", "/somewhere/else");
  int asked = 0;
  TerminfoFallback fallback("nosuchterm", [&](const std::string&) {
    ++asked;
    return false;
  });
  EXPECT_EQ("", fallback.Type());
  // Once for nosuchterm and once for vt100, the built-in written for it; both are refused.
  EXPECT_EQ(2, asked);
  // The object is still alive here, so it was the constructor that tidied up, not the destructor.
  EXPECT_EQ("", fallback.Directory());
  EXPECT_STREQ("/somewhere/else", getenv("TERMINFO"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

// The cheap look on disk finds what the library would read, and nothing
// it would refuse or that lies outside its places.
TEST_F(TerminfoFallbackTest, DescriptionOnDiskIsFoundWhereTheLibraryLooks) {
  const BuiltInTerminfo& vt100 = NearestBuiltInTerminfo("vt100");
  // Only the header and the file's size are checked, not the names inside, so vt100's bytes can
  // serve under every qv- name.
  const std::string good(reinterpret_cast<const char*>(vt100.bytes),
                         vt100.size);
  const std::string terminfo = scratch_.Make("terminfo");
  const std::string home = getenv("HOME");
  const std::string dirs = getenv("TERMINFO_DIRS");
  const std::string other = scratch_.Make("other");
  auto put = [](const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  put(terminfo + "/q/qv-info", good);
  // 71 is the letter q in hex; this entry lies in that layout alone.
  put(terminfo + "/71/qv-hex", good);
  put(home + "/.terminfo/q/qv-home", good);
  put(other + "/q/qv-second", good);
  put(terminfo + "/q/qv-garbage", "this is no description at all");
  // The header survives the cut, but the sizes it gives add up to more than the file now holds.
  put(terminfo + "/q/qv-cut", good.substr(0, good.size() / 2));
  // Nothing can be read where the header's 12 bytes are wanted.
  put(terminfo + "/q/qv-empty", "");
  // A directory can be opened for reading, so it is the regular-file check that turns this one
  // down.
  std::filesystem::create_directories(terminfo + "/q/qv-directory");
  // A sound description for "../q/qv-outside" to aim at: with its first letter as the directory,
  // the path would be terminfo/./../q/qv-outside, which climbs out to the q beside terminfo. The
  // refusal of a slash stops it.
  put(scratch_.path() + "/q/qv-outside", good);
  const struct {
    const char* type;
    bool found;
  } cases[] = {
      {"qv-info", true},        {"qv-hex", true},
      {"qv-home", true},        {"qv-second", false},  // not yet listed
      {"qv-garbage", false},    {"qv-cut", false},
      {"qv-empty", false},      {"qv-directory", false},
      {"nosuchterm", false},    {"../q/qv-outside", false},
      {"..", false},            {"", false},
      {"xterm", true},  // the system's
  };
  ScopedEnv info("TERMINFO", terminfo.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.found, DescriptionOnDisk(c.type));
  }
  // Each of TERMINFO_DIRS is looked in; an empty one stands for the
  // system's directories.
  std::string list = dirs + ":" + other;
  // The first directory listed has no qv-second, so finding it takes a look into the second.
  ScopedEnv second("TERMINFO_DIRS", list.c_str());
  EXPECT_TRUE(DescriptionOnDisk("qv-second"));
  ScopedEnv none("TERMINFO", nullptr);
  // The two colons split this into the scratch directory and two empty entries.
  ScopedEnv system("TERMINFO_DIRS", (dirs + "::").c_str());
  EXPECT_TRUE(DescriptionOnDisk("xterm"));
}

TEST_F(TerminfoFallbackTest, NoTypeIsNoTerminal) {
  bool asked = false;
  TerminfoFallback fallback("", [&](const std::string&) {
    asked = true;
    // The callback would say yes, so an empty Type() can only come from the constructor returning
    // before it asks.
    return true;
  });
  EXPECT_EQ("", fallback.Type());
  EXPECT_FALSE(asked);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

}  // namespace
}  // namespace platform
