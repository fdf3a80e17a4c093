#include <gtest/gtest.h>

#include <string>

#include "platform/line_posix.h"
#include "testing/posix_line_test.h"

namespace platform {
namespace {

TEST_F(PosixLineTest, CallerBytesArriveInOrderAndUnchanged) {
  const std::string typed("AB\r\n\0\x7f\x80\xffz", 9);
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    WriteAll(peer, typed);
    EXPECT_EQ(typed, ReadFromLine(line, typed.size()));
    EXPECT_FALSE(line.CharReady());
    EXPECT_EQ(0, line.ReadChar());
  }
}

TEST_F(PosixLineTest, SendReachesTheCallerWhole) {
  // More than any kernel buffer holds, so writes come out partial and the
  // driver must wait for room.
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string small("hello\n\r\0\xff", 9);

  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));

    line.Send(small);
    EXPECT_EQ(small, ReadFromPeer(peer, small.size()));  // no CR added

    std::string got;
    std::thread reader([&] { got = ReadFromPeer(peer, big.size()); });
    line.Send(big);
    reader.join();
    EXPECT_TRUE(got == big)
        << "received " << got.size() << " of " << big.size();
    EXPECT_FALSE(CarrierEventRaised());
  }
}

// The caller sends "a" XOFF "b": once "b" is read the XOFF has been taken.
void PauseSending(PosixLine& line, int peer) {
  WriteAll(peer, "a" XOFF "b");
  ASSERT_EQ("ab", ReadFromLine(line, 2));
  EXPECT_FALSE(line.CharReady());
}

TEST_F(PosixLineTest, XoffPausesSendingUntilXonAndNeitherIsDelivered) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    PauseSending(line, peer);

    {
      BackgroundSend send(&line, "xyz", peer);
      EXPECT_FALSE(send.FinishesWithin(milliseconds(200)));
      EXPECT_FALSE(Readable(peer, 0)) << "sent while paused";
      WriteAll(peer, XON);
      EXPECT_EQ("xyz", ReadFromPeer(peer, 3));
      EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
    }
    EXPECT_FALSE(CarrierEventRaised());

    WriteAll(peer, "c");
    EXPECT_EQ("c", ReadFromLine(line, 1));
  }
}

TEST_F(PosixLineTest, HangupSignalFreesASendPausedByXoff) {
  SavedSignals saved;
  InstallHangupSignals();
  NEED(Kind::kSocket);
  ASSERT_TRUE(line.Open(1));
  PauseSending(line, peer);

  BackgroundSend send(&line, "never", peer);
  pthread_kill(send.Handle(), SIGTERM);
  EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_FALSE(Readable(peer, 0));
}

TEST_F(PosixLineTest, HangupIsCarrierLoss) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    ASSERT_FALSE(line.CarrierLost());
    int fd = line.PollFd();
    HangUp();
    Readable(fd, kPatienceMs);

    EXPECT_TRUE(line.CarrierLost());
    EXPECT_FALSE(CarrierEventRaised());  // the test alone raises nothing
    EXPECT_FALSE(line.CharReady());
    EXPECT_TRUE(CarrierEventRaised());

    // A send to a caller who has gone returns and raises the event.
    ClearCarrierEvent();
    line.Send("goodbye");
    EXPECT_TRUE(CarrierEventRaised());
  }
}

TEST_F(PosixLineTest, FlushInputDiscardsWhatWaitsInTheDriverAndTheKernel) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    WriteAll(peer, "abc");
    ASSERT_TRUE(Readable(line.PollFd(), kPatienceMs));
    ASSERT_TRUE(line.CharReady());  // "abc" is in the driver's buffer
    WriteAll(peer, "def");
    ASSERT_TRUE(Readable(line.PollFd(), kPatienceMs));  // "def" in the kernel

    line.FlushInput();
    EXPECT_FALSE(line.CharReady());
    WriteAll(peer, "g");
    EXPECT_EQ("g", ReadFromLine(line, 1));
  }
}

TEST_F(PosixLineTest, NullPortSendsAndReceivesNothing) {
  NEED(Kind::kPty);
  setenv("VELMARCH_COM0", slave_name.c_str(), 1);  // never looked at
  ASSERT_TRUE(line.Open(0));
  EXPECT_EQ(-1, line.PollFd());
  EXPECT_FALSE(line.NeedsCarrierPolling());
  struct termios untouched = SlaveMode();
  EXPECT_NE(0u, untouched.c_lflag & ICANON);
  untouched.c_lflag &= ~ECHO;  // the slave's own echo would reach the peer
  tcsetattr(door_end, TCSANOW, &untouched);

  WriteAll(peer, "x");
  EXPECT_FALSE(line.CharReady());
  EXPECT_EQ(0, line.ReadChar());
  line.Send("hello");
  EXPECT_FALSE(Readable(peer, 100));
  HangUp();
  EXPECT_FALSE(line.CarrierLost());
  EXPECT_FALSE(line.CharReady());
  EXPECT_FALSE(CarrierEventRaised());
}

TEST_F(PosixLineTest, InheritedDescriptorIsReleasedNotClosed) {
  NEED(Kind::kSocket);
  int flags = fcntl(door_end, F_GETFL);
  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(door_end, line.PollFd());
  line.Close();
  EXPECT_NE(-1, fcntl(door_end, F_GETFD)) << "the BBS's descriptor was closed";
  EXPECT_EQ(flags, fcntl(door_end, F_GETFL));

  ASSERT_TRUE(line.Open(1));
  line.Send("again");
  EXPECT_EQ("again", ReadFromPeer(peer, 5));
}

TEST_F(PosixLineTest, StdioIsTheCallersLineAndStaysOpen) {
  NEED(Kind::kPty);
  struct Failure {
    int code;
    const char* what;
  };
  const Failure failures[] = {
      {10, "Open(1) failed"},
      {11, "PollFd is not 0"},
      {12, "the caller's byte did not arrive"},
      {13, "Close closed standard input or output"},
      {14, "Close did not restore the terminal or left HUPCL set"},
      {15, "reopening failed"},
  };

  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    alarm(20);
    dup2(door_end, 0);
    dup2(door_end, 1);
    setenv("VELMARCH_COM1", "stdio", 1);
    PosixLine stdio;
    if (!stdio.Open(1)) _exit(10);
    if (stdio.PollFd() != 0) _exit(11);
    stdio.Send("R");  // raw now: what the caller types is not echoed
    if (ReadFromLine(stdio, 1) != "q") _exit(12);
    stdio.Send("Q!");
    stdio.Close();
    if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1) _exit(13);
    struct termios t;
    if (tcgetattr(0, &t) != 0 || !(t.c_lflag & ICANON) || (t.c_cflag & HUPCL)) {
      _exit(14);
    }
    if (!stdio.Open(1)) _exit(15);
    stdio.Close();
    _exit(0);
  }

  EXPECT_EQ("R", ReadFromPeer(peer, 1));
  WriteAll(peer, "q");
  EXPECT_EQ("Q!", ReadFromPeer(peer, 2));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal";
  int code = WEXITSTATUS(status);
  for (const Failure& f : failures) EXPECT_NE(f.code, code) << f.what;
  EXPECT_EQ(0, code);
}

// A socket the BBS hands over as telnet: the door answers the client but
// starts nothing, unless VELMARCH_TELNET asks it to negotiate; "raw" takes
// the telnet layer away. A socket not handed over as telnet is raw
// whatever the setting says.
TEST_F(PosixLineTest, RedirectedTelnetLineSpeaksAsTheSettingSays) {
  const std::string greeting = "\xff\xfb\x01\xff\xfb\x03";
  // The caller's bytes, in two writes: an IAC DO NAWS split between them, a
  // doubled 255, an IAC DO ECHO.
  const std::string first = "a\xff\xfd";
  const std::string second = std::string("\x1f" "b\r\0", 4) +
                             "\xff\xff" "\xff\xfd\x01" "z";
  const std::string filtered = "ab\r\xff" "z";
  struct {
    const char* name;
    bool telnet;          // Redirect's `telnet`
    const char* setting;  // VELMARCH_TELNET, nullptr: unset
    std::string greeting;
    std::string data;     // what the door reads of the caller's bytes
    std::string replies;  // the door's answers to them
    std::string sent;     // what the caller gets of "x\xffy"
  } cases[] = {
      {"unset", true, nullptr, "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      {"answer", true, "answer", "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      {"unknown", true, "yes", "", filtered,
       "\xff\xfc\x1f" "\xff\xfb\x01", "x\xff\xffy"},
      // Echo was offered first: asked for it, the door has nothing to say.
      {"negotiate", true, "negotiate", greeting, filtered, "\xff\xfc\x1f",
       "x\xff\xffy"},
      {"raw", true, "Raw", "", first + second, "", "x\xffy"},
      {"not telnet", false, "negotiate", "", first + second, "", "x\xffy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NEED(Kind::kSocket);
    if (c.setting != nullptr) {
      setenv("VELMARCH_TELNET", c.setting, 1);
    } else {
      unsetenv("VELMARCH_TELNET");
    }
    // VELMARCH_COM1 names something else: the redirect wins.
    std::string socket_line = "fd:" + std::to_string(door_end);
    setenv("VELMARCH_COM1", "/nonexistent/line", 1);
    line.Redirect(socket_line, c.telnet);
    unsetenv("VELMARCH_TELNET");
    ASSERT_TRUE(line.Open(1));
    EXPECT_EQ(ReadFromPeer(peer, c.greeting.size()), c.greeting);
    EXPECT_FALSE(Readable(peer, 0)) << "more than the greeting";

    WriteAll(peer, first);
    WriteAll(peer, second);
    EXPECT_EQ(ReadFromLine(line, c.data.size()), c.data);
    line.Send("x\xffy");
    EXPECT_EQ(ReadFromPeer(peer, c.replies.size() + c.sent.size()),
              c.replies + c.sent);

    // Opening again (the idle refresh) does not greet a second time.
    line.Close();
    ASSERT_TRUE(line.Open(1));
    line.Send("!");
    EXPECT_EQ(ReadFromPeer(peer, 1), "!");
    Disconnect();
  }
}

// The idle refresh lets the line rest and takes it again. On a terminal the
// BBS left in its normal mode, the caller's Ctrl-C must stay a key all the
// while: the signal keys never come back until the session ends.
TEST_F(PosixLineTest, ParkedLineKeepsTheDoorsModeUntilClose) {
  NEED(Kind::kPty);
  struct termios found = SlaveMode();
  ASSERT_NE(0u, found.c_lflag & ISIG);
  ASSERT_TRUE(line.Open(1));
  line.Park();
  EXPECT_EQ(0u, SlaveMode().c_lflag & (ISIG | ICANON | ECHO));
  EXPECT_EQ(-1, line.PollFd());
  line.Send("dropped");
  WriteAll(peer, "\x03");  // Ctrl-C while parked: a byte, kept for the door

  ASSERT_TRUE(line.Open(1));
  EXPECT_EQ(0u, SlaveMode().c_lflag & ISIG);
  EXPECT_EQ("\x03", ReadFromLine(line, 1));
  EXPECT_FALSE(Readable(peer, 0)) << "a parked line sent";
  line.Close();
  struct termios t = SlaveMode();
  EXPECT_EQ(found.c_lflag, t.c_lflag);
  EXPECT_EQ(found.c_iflag, t.c_iflag);
}

TEST_F(PosixLineTest, ParkedSocketStaysConnectedAndItsFlagsComeBackAtClose) {
  NEED(Kind::kSocket);
  int flags = fcntl(door_end, F_GETFL);
  ASSERT_TRUE(line.Open(1));
  line.Park();
  ASSERT_TRUE(line.Open(1));
  line.Send("on");
  EXPECT_EQ("on", ReadFromPeer(peer, 2));
  line.Park();
  line.Close();
  EXPECT_EQ(flags, fcntl(door_end, F_GETFL));
}

// A send the caller holds with XOFF asks the hold check before each wait and
// gives up when it says so; the rest of the bytes is dropped.
int g_hold_checks = 0;
bool GiveUpOnThirdCheck() { return ++g_hold_checks >= 3; }

TEST_F(PosixLineTest, HeldSendGivesUpWhenTheHoldCheckSaysSo) {
  for (Kind kind : {Kind::kPty, Kind::kSocket}) {
    SCOPED_TRACE(Name(kind));
    if (!Connect(kind)) continue;
    ASSERT_TRUE(line.Open(1));
    line.SetHoldCheck(&GiveUpOnThirdCheck);
    PauseSending(line, peer);
    g_hold_checks = 0;
    {
      BackgroundSend send(&line, "held", peer);
      EXPECT_TRUE(send.FinishesWithin(milliseconds(kPatienceMs)));
    }
    EXPECT_EQ(3, g_hold_checks);
    EXPECT_FALSE(CarrierEventRaised());
    WriteAll(peer, XON);
    line.Send("after");
    EXPECT_EQ("after", ReadFromPeer(peer, 5));
    line.SetHoldCheck(nullptr);
  }
}
}  // namespace
}  // namespace platform
