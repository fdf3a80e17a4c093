#include "dropfiles/line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testing/door_test.h"
#include "testing/drop_test_lines.h"
#include "testing/fake_faulty_files.h"

namespace {

// ReadLineFile over the counting file system: how much of a file it reads,
// as the read steps show.
struct LineFileTest : DoorTest {
  LineFileTest() : faulty(&fake.files) {
    platform::Services services = platform::Installed();
    services.files = &faulty;
    platform::Install(services);
  }
  ~LineFileTest() override {
    platform::Services services = platform::Installed();
    services.files = &fake.files;
    platform::Install(services);
  }
  // Makes `name` `size` bytes long, the bytes past what it holds a hole.
  void GrowSparse(const std::string& name, off_t size) {
    int fd = open((fake.dir + "/" + name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(ftruncate(fd, size), 0) << name;
    close(fd);
  }

  platform::FaultyFileSystem faulty;
};

constexpr off_t kTwoGiB = off_t{2} << 30;
// The pieces that hold the longest line, and the piece where it starts.
constexpr int64_t kLineReads =
    kMaxLineBytes / platform::FileSystem::kPieceBytes + 2;

// A file far bigger than what is taken from it is read no further than the
// lines taken: the first piece holds them, or the last one ends past the
// longest line, and the rest is never read.
TEST_F(LineFileTest, ReadsNoFurtherThanTheLinesItTakes) {
  const std::vector<std::string> door_sys = SampleDoorSys();
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // written CR LF ended before the hole
    int capacity;
    AtEnd at_end;
    size_t last_size;  // the size of the last line taken
    int64_t most_reads;
  } cases[] = {
      {"52 lines, then a hole", door_sys, 52, AtEnd::kFail,
       door_sys.back().size(), 1},
      // The hole is the 52nd line, without a line end: it counts, cut.
      {"51 lines, then a hole",
       std::vector<std::string>(door_sys.begin(), door_sys.end() - 1),
       52, AtEnd::kFail, kMaxLineBytes, kLineReads},
      {"a configuration of 5 lines, then a hole",
       {"DOOR.SYS", "BBS", "Ada", "Ferrow", "30"}, 6, AtEnd::kStop,
       kMaxLineBytes, kLineReads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.WriteFile("BIG.TXT", CrLfFile(c.lines));
    GrowSparse("BIG.TXT", kTwoGiB);
    int64_t before = faulty.count(platform::FileOp::kRead);
    LineTable t = ReadLineFile("BIG.TXT", c.capacity, c.at_end, Blanks::kKeep);
    EXPECT_LE(faulty.count(platform::FileOp::kRead) - before, c.most_reads);
    ASSERT_EQ(t.count(),
              std::min<int>(c.capacity, static_cast<int>(c.lines.size()) + 1));
    for (size_t i = 0; i < c.lines.size() && i < 52; ++i) {
      EXPECT_EQ(t[static_cast<int>(i) + 1], c.lines[i]) << "line " << i + 1;
    }
    EXPECT_EQ(t[t.count()].size(), c.last_size);
  }
}

// A line longer than the bound reads as its first kMaxLineBytes bytes, and
// lines past kMaxTextBytes in all read as nothing; the rest of such a line
// is passed over and the lines after it keep their numbers. A file still
// too short for a reader that needs every line fails with 62.
TEST_F(LineFileTest, LongLinesAreCutAndShortFilesStillFail) {
  const std::string longest(kMaxLineBytes, 'x');
  const std::string longer = longest + std::string(100000, 'y');
  fake.WriteFile("QRV.CFG", CrLfFile({"DOOR.SYS", longer, "Ada", "Ferrow"}));
  LineTable t = ReadLineFile("qrv.cfg", 6, AtEnd::kStop, Blanks::kKeep);
  ASSERT_EQ(t.count(), 4);
  EXPECT_EQ(t[1], "DOOR.SYS");
  EXPECT_TRUE(t[2] == longest) << t[2].size() << " bytes";
  EXPECT_EQ(t[3], "Ada");
  EXPECT_EQ(t[4], "Ferrow");

  static_assert(kMaxTextBytes % kMaxLineBytes == 0, "whole lines fill it");
  std::vector<std::string> full(kMaxTextBytes / kMaxLineBytes, longer);
  full.push_back("after them all");
  full.push_back("and more");
  fake.WriteFile("FULL.CFG", CrLfFile(full));
  t = ReadLineFile("FULL.CFG", static_cast<int>(full.size()), AtEnd::kFail,
                   Blanks::kKeep);
  ASSERT_EQ(t.count(), static_cast<int>(full.size()));
  for (int n = 1; n <= t.count() - 2; ++n) {
    EXPECT_TRUE(t[n] == longest) << "line " << n << ", " << t[n].size();
  }
  EXPECT_EQ(t[t.count() - 1], "");
  EXPECT_EQ(t[t.count()], "");

  std::vector<std::string> lines = SampleDoorSys();
  lines[10 - 1] = std::string(kMaxLineBytes + 1, 'M');
  lines.pop_back();
  fake.WriteFile("DOOR.SYS", CrLfFile(lines));
  FailureReport f = FailureOf(
      [] { ReadLineFile("DOOR.SYS", 52, AtEnd::kFail, Blanks::kTrim); });
  EXPECT_EQ(f.code, 62);
}

}  // namespace
