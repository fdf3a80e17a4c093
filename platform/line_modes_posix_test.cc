#include <gtest/gtest.h>

#include <string>

#include "platform/line_posix.h"
#include "testing/posix_line_test.h"

namespace platform {
namespace {
TEST_F(PosixLineTest, OpenKeepsTheSpeedAndTakesRawModeWithoutHupcl) {
  NEED(Kind::kPty);
  ASSERT_TRUE(line.Open(1)) << strerror(errno);

  struct termios t = SlaveMode();
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(B9600, cfgetispeed(&t));
  EXPECT_EQ(0u, t.c_cflag & HUPCL);
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
  EXPECT_EQ(static_cast<tcflag_t>(CREAD | CLOCAL | CRTSCTS),
            t.c_cflag & (CREAD | CLOCAL | CRTSCTS));
  EXPECT_EQ(static_cast<tcflag_t>(IXON | IXOFF), t.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(0, t.c_cc[VMIN]);
  EXPECT_EQ(0, t.c_cc[VTIME]);

  EXPECT_GE(line.PollFd(), 0);
  EXPECT_FALSE(line.NeedsCarrierPolling());  // a pty has no modem lines
  EXPECT_FALSE(line.CarrierLost());
}

TEST_F(PosixLineTest, CloseRestoresTheSettingsFoundWithHupclStillClear) {
  NEED(Kind::kPty);
  struct termios found = SlaveMode();
  ASSERT_TRUE(line.Open(1));
  line.Close();

  struct termios t = SlaveMode();
  EXPECT_EQ(found.c_iflag, t.c_iflag);
  EXPECT_EQ(found.c_oflag, t.c_oflag);
  EXPECT_EQ(found.c_lflag, t.c_lflag);
  EXPECT_NE(0u, t.c_lflag & ICANON);
  EXPECT_EQ(found.c_cflag & ~HUPCL, t.c_cflag);
  EXPECT_EQ(B9600, cfgetospeed(&t));
  EXPECT_EQ(-1, line.PollFd());
  EXPECT_FALSE(line.CarrierLost());

  // The time watch closes and reopens the line.
  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(0u, SlaveMode().c_lflag & ICANON);
}
}  // namespace
}  // namespace platform
