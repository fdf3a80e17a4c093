#include "platform/dry_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "testing/fake_platform.h"

namespace platform {
namespace {

TEST(DryRunFiles, ReadsAndRefusesEveryWrite) {
  FakePlatform fake;
  fake.WriteFile("Node1/DOOR.SYS", "old\r\n");
  DryRunFiles files(&fake.files);
  std::string data;
  EXPECT_EQ(files.ReadPieces("NODE1\\DOOR.SYS",
                             [&data](const char* piece, size_t size) {
                               data.append(piece, size);
                               return true;
                             }),
            0);
  EXPECT_EQ(data, "old\r\n");
  EXPECT_EQ(files.Resolve("NODE1\\DOOR.SYS"), "Node1/DOOR.SYS");

  std::unique_ptr<RecordFile> records;
  EXPECT_EQ(files.Replace("NODE1\\DOOR.SYS", "new\r\n"), EROFS);
  EXPECT_EQ(files.WriteInPlace("NODE1\\DOOR.SYS", 0, "N"), EROFS);
  EXPECT_EQ(files.Append("VLMRCH.ERR", "line\r\n"), EROFS);
  EXPECT_EQ(files.OpenRecords("QORVAN.DAT", &records), EROFS);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(files.refused(),
            (std::vector<std::string>{"NODE1\\DOOR.SYS", "NODE1\\DOOR.SYS",
                                      "VLMRCH.ERR", "QORVAN.DAT"}));
  EXPECT_EQ(fake.ReadFile("Node1/DOOR.SYS"), "old\r\n");
  EXPECT_FALSE(fake.Exists("VLMRCH.ERR"));
  EXPECT_FALSE(fake.Exists("QORVAN.DAT"));
}

TEST(DryRunClock, PausesPassWithoutWaiting) {
  FakeClock real;
  real.Set(2026, 7, 3, 23, 59, 58);
  DryRunClock clock(&real);
  double start = clock.Monotonic();
  clock.Sleep(4);
  EXPECT_EQ(real.slept(), 0);
  EXPECT_DOUBLE_EQ(clock.Monotonic() - start, 4);
  ClockReading now = clock.Now();  // past midnight
  EXPECT_EQ(DateText(now), "07-04-2026");
  EXPECT_EQ(TimeText(now), "00:00:02");
}

TEST(DryRunLine, NeverOpensAndNamesLinesAsTheRealLine) {
  FakeLine real;
  DryRunLine line(&real);
  line.Redirect("fd:5", true);
  EXPECT_EQ(real.redirect, "fd:5");
  EXPECT_EQ(line.NameOf(1), "fd:5");
  errno = 0;
  EXPECT_FALSE(line.Open(1));
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(line.opens(), 1);
  EXPECT_EQ(real.opens, 0);
  EXPECT_EQ(line.PollFd(), -1);
}

}  // namespace
}  // namespace platform
