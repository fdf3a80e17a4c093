// BBSDEV.DRP visits on the real program, with the files as BBS packages
// write them: the caller on the door's standard input or on a socket the
// BBS hands over, the screens in the character set the file names, the
// time the file gives enforced, and the file left as the BBS wrote it. And
// the files the door refuses, each with its error line.

#include <iconv.h>
#include <time.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/door_harness.h"

namespace e2e {
namespace {

constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

const char kDropName[] = "BBSDEV.DRP";
const char kTimeExpired[] = "Sorry, but your time has expired!";

// The caller's bytes for CP437 `bytes` on a UTF-8 terminal, by the system's
// converter (the door's screens hold no PC pictures below 32).
std::string Utf8Of(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv_open";
    return "";
  }
  std::string in = bytes, out(bytes.size() * 3 + 16, '\0');
  char* inp = &in[0];
  char* outp = &out[0];
  size_t inleft = in.size(), outleft = out.size();
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) ADD_FAILURE() << "iconv";
  out.resize(out.size() - outleft);
  return out;
}

// Now plus `minutes`, in RFC 3339 at the offset `offset_minutes` east of UTC
// (0 writes "Z").
std::string LogoffIn(int minutes, int offset_minutes) {
  time_t at = time(nullptr) + minutes * 60 + offset_minutes * 60;
  struct tm tm;
  gmtime_r(&at, &tm);
  char text[40];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string s = text;
  if (offset_minutes == 0) return s + "Z";
  int off = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  snprintf(text, sizeof text, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+',
           off / 60, off % 60);
  return s + text;
}

// A BBSDEV.DRP as ENiGMA writes it for a stdio door.
std::vector<std::string> Drop(const std::string& type, const std::string& params,
                              const std::string& logoff,
                              const std::string& charset,
                              const std::string& level) {
  return {"1.0",    type,    params,   "Wren",     "550e8400", "80",
          "25",     "Y",     "N",      "",         logoff,     charset,
          "en-US",  "ENiGMA 0.3.0",    "The Whispering Loft", "Tobias Ren",
          level,    "1",     "N"};
}

struct Visit {
  const char* name;
  CallerLine line;
  const char* type;
  int logoff_minutes;  // from now; 0 for no logoff time
  int logoff_offset;   // minutes east of UTC the time is written at
  const char* charset;
  const char* level;
  const char* tz;       // the door's time zone ("" as the machine's)
  const char* sysop_charset;  // VELMARCH_CHARSET, "" unset
  bool utf8;            // the bytes the caller gets
  bool expires;         // the door ends the visit at once for lack of time
};

void PrintTo(const Visit& v, std::ostream* os) { *os << v.name; }

const Visit kVisits[] = {
    {"StdioIbm437NoLogoffSysop", CallerLine::kStdio, "stdio", 0, 0, "IBM437",
     "sysop", "", "", false, false},
    {"StdioUtf8LogoffEastOfTheDoorCosysop", CallerLine::kStdio, "stdio", 30,
     330, "UTF-8", "cosysop", "XYZ+3", "", true, false},
    {"StdioUtf8SysopSaysCp437", CallerLine::kStdio, "stdio", 0, 0, "UTF-8",
     "110", "", "cp437", false, false},
    {"SocketCp437LogoffInUtcLevel110", CallerLine::kSocketHandle, "socket", 30,
     0, "cp437", "110", "XYZ-5:30", "", false, false},
    {"SocketUtf8", CallerLine::kSocketHandle, "socket", 45, -300, "UTF-8",
     "20", "", "", true, false},
    {"LocalWithTheCallerOnStandardInput", CallerLine::kStdio, "local", 0, 0,
     "IBM437", "sysop", "", "", false, false},
    {"StdioLogoffPassed", CallerLine::kStdio, "stdio", -5, 120, "IBM437", "50",
     "XYZ+1", "", false, true},
};

class BbsdevDrpVisitTest : public E2eTest,
                           public testing::WithParamInterface<Visit> {};

// The caller reaches the menu in the file's character set and leaves; the
// file's own COM1 variable changes nothing; the file is left as written.
TEST_P(BbsdevDrpVisitTest, VisitAsTheFileSays) {
  const Visit& v = GetParam();
  DoorRun run;
  run.CopyArt();
  int fd = run.OpenLine(v.line);
  std::string logoff =
      v.logoff_minutes == 0 ? "" : LogoffIn(v.logoff_minutes, v.logoff_offset);
  std::string params =
      v.line == CallerLine::kSocketHandle ? std::to_string(fd) : "";
  const std::string drop =
      Joined(Drop(v.type, params, logoff, v.charset, v.level));
  const std::string drop_path = std::string(kNodeDir) + "/" + kDropName;
  run.WriteFile(drop_path, drop);
  // The configuration names a BBSDEV.DRP elsewhere: the variable wins.
  run.WriteConfig({"C:\\BBS\\NODE9\\BBSDEV.DRP", kBbsName, "Mara",
                   "Quillfeather"});
  run.SetEnv("BBSDEV_DRP", run.Path(drop_path));
  run.SetEnv("VELMARCH_COM1", run.Path("no-such-tty"));
  if (*v.tz != '\0') run.SetEnv("TZ", v.tz);
  if (*v.sysop_charset != '\0') run.SetEnv("VELMARCH_CHARSET", v.sysop_charset);
  ASSERT_TRUE(run.Start());

  auto sent = [&](const std::string& cp437) {
    return v.utf8 ? Utf8Of(cp437) : cp437;
  };
  ASSERT_TRUE(run.ReadUntil(sent(ScreenSent(run, kTitle)), kScreenWait));
  if (v.expires) {
    EXPECT_TRUE(run.ReadUntil(kTimeExpired, kScreenWait));
  } else {
    ASSERT_TRUE(run.ReadUntil(sent(ScreenSent(run, kMenu)), kScreenWait));
    run.Send("2");
  }
  EXPECT_TRUE(v.expires ? run.ReadUntil(" reloads.", kScreenWait)
                        : run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(),
                                        kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  std::string received = run.Received();
  EXPECT_EQ(received.find(kTimeExpired) != std::string::npos, v.expires);
  // The BBS speaks to the caller: the door negotiates nothing of its own.
  EXPECT_EQ(run.Raw().find("\xff\xfb"), std::string::npos);
  EXPECT_EQ(run.ReadFile(drop_path), drop);
  EXPECT_EQ(run.ListDir(kNodeDir), std::vector<std::string>{kDropName});
  EXPECT_FALSE(run.HasFile(std::string(kDoorDir) + "/VLMRCH.ERR"));
  EXPECT_EQ(run.ReadFile("door-output.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BbsdevDrpVisitTest, testing::ValuesIn(kVisits),
                         [](const testing::TestParamInfo<Visit>& info) {
                           return std::string(info.param.name);
                         });

// The configuration alone names the file, in another letter case than the
// BBS wrote it.
TEST_F(E2eTest, BbsdevDrpFromTheConfiguredPath) {
  DoorRun run;
  run.CopyArt();
  run.OpenLine(CallerLine::kStdio);
  const std::string drop = Joined(Drop("stdio", "", "", "IBM437", "10"));
  run.WriteFile(std::string(kNodeDir) + "/bbsdev.drp", drop);
  run.WriteConfig({run.Path(std::string(kNodeDir) + "/bbsdev.drp"), kBbsName,
                   "Mara", "Quillfeather"});
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  EXPECT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  EXPECT_EQ(run.ReadFile(std::string(kNodeDir) + "/bbsdev.drp"), drop);
}

// Files the door refuses: nothing for the caller, one line in VLMRCH.ERR at
// location 150, and the failure in words on standard error.
TEST_F(E2eTest, BadBbsdevDrpFiles) {
  std::vector<std::string> short_file = Drop("stdio", "", "", "IBM437", "10");
  short_file.resize(18);
  struct {
    const char* name;
    std::vector<std::string> lines;
    int code;
    const char* words;
  } cases[] = {
      {"18 lines", short_file, 62, ": the file ends too soon"},
      {"version 2.0",
       [] {
         auto l = Drop("stdio", "", "", "IBM437", "10");
         l[0] = "2.0";
         return l;
       }(),
       13, ", line 1 (the format version): type mismatch"},
      {"width not a number",
       [] {
         auto l = Drop("stdio", "", "", "IBM437", "10");
         l[5] = "wide";
         return l;
       }(),
       13, ", line 6 (the screen width): type mismatch"},
      {"logoff not RFC 3339", Drop("stdio", "", "09/14/2026 21:30", "IBM437",
                                   "10"),
       13, ", line 11 (the time of logoff): type mismatch"},
      {"unknown type", Drop("telnet", "5", "", "IBM437", "10"), 13,
       ", line 2 (the communications type): type mismatch"},
      {"FOSSIL", Drop("fossil", "0", "", "IBM437", "10"), 68,
       ", line 2 (the communications type): no such device, or it cannot be "
       "reached"},
      {"socket line not a descriptor", Drop("socket", "fd:5", "", "IBM437",
                                            "10"),
       13, ", line 3 (the communications parameters): type mismatch"},
      {"level not a number", Drop("stdio", "", "", "IBM437", "admin"), 13,
       ", line 17 (the access level): type mismatch"},
  };
  constexpr size_t kCases = sizeof cases / sizeof cases[0];
  DoorRun runs[kCases];
  for (size_t i = 0; i < kCases; ++i) {
    DoorRun& run = runs[i];
    run.CopyArt();
    run.OpenLine(CallerLine::kStdio);
    run.WriteFile(std::string(kNodeDir) + "/" + kDropName,
                  Joined(cases[i].lines));
    run.WriteConfig({run.Path(std::string(kNodeDir) + "/" + kDropName),
                     kBbsName, "Mara", "Quillfeather"});
    ASSERT_TRUE(run.Start()) << cases[i].name;
  }
  for (size_t i = 0; i < kCases; ++i) {
    SCOPED_TRACE(cases[i].name);
    DoorRun& run = runs[i];
    EXPECT_EQ(run.WaitExit(kExitWait), 0);
    EXPECT_EQ(Escaped(run.Received()), "");
    const std::regex line("Velmarch: ERROR #  " +
                          std::to_string(cases[i].code) +
                          "  in Line 150  ON [0-9]{2}-[0-9]{2}-[0-9]{4} "
                          "AT [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
    std::string log = run.ReadFile(std::string(kDoorDir) + "/VLMRCH.ERR");
    EXPECT_TRUE(std::regex_match(log, line)) << Escaped(log);
    std::string path =
        run.Path(std::string(kNodeDir) + "/" + kDropName);
    for (char& c : path) c = static_cast<char>(toupper(c));
    EXPECT_EQ(run.ReadFile("door-output.txt"),
              "quorvane: cannot read the drop file " + path + cases[i].words +
                  " (error " + std::to_string(cases[i].code) +
                  " at line 150)\n");
  }
}

}  // namespace
}  // namespace e2e
