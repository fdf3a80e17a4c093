#include <string>
#include <vector>

#include "base/failure.h"
#include "base/session_record.h"
#include "dropfiles/dispatch.h"
#include "dropfiles/readers.h"
#include "terminal/charset.h"
#include "terminal/port.h"
#include "testing/door_test.h"
#include "testing/drop_test_lines.h"

namespace {

// A BBSDEV.DRP as ENiGMA writes it for a stdio door: no logoff time, the
// door's character set by its IANA name, the sysop's role.
std::vector<std::string> EnigmaStdio() {
  return {"1.0",    "stdio",       "",       "Owl",        "17",
          "80",     "25",          "Y",      "N",          "",
          "",       "IBM437",      "en-US",  "ENiGMA 0.3.0",
          "The Whispering Loft",   "Tobias Ren",           "sysop",
          "3",      "N"};
}

std::vector<std::string> With(std::vector<std::string> lines, int n,
                              const std::string& text) {
  lines[n - 1] = text;
  return lines;
}

struct BbsdevDrpTest : DoorTest {
  BbsdevDrpTest() { fake.clock.Set(2026, 9, 14, 21, 0, 0); }
  // Writes the lines as BBSDEV.DRP and reads it as start-up does.
  void Read(const std::vector<std::string>& lines) {
    fake.WriteFile("BBSDEV.DRP", CrLfFile(lines));
    Session.DropPath = "BBSDEV.DRP";
    SelectDropReader(LineTable(), 5);
  }
};

// The files as the packages write them: the line, the character set, the
// minutes and the level each gives.
TEST_F(BbsdevDrpTest, FilesAsBbsPackagesWriteThem) {
  struct {
    const char* name;
    std::vector<std::string> lines;
    const char* redirect;  // "" none
    const char* baud;
    int16_t charset;
    int16_t minutes;
    int32_t level;
  } cases[] = {
      {"ENiGMA stdio, IBM437, no logoff time, sysop", EnigmaStdio(), "stdio",
       "STDIO", kCharsetCp437, 60, 255},
      {"stdio, UTF-8, logoff in UTC, cosysop",
       With(With(With(EnigmaStdio(), 12, "UTF-8"), 11,
                 "2026-09-14T21:45:00Z"),
            17, "cosysop"),
       "stdio", "STDIO", kCharsetUtf8, 45, 254},
      {"socket 5, cp437 alias, logoff east of UTC, level 110",
       With(With(With(With(With(EnigmaStdio(), 2, "socket"), 3, "5"), 12,
                      "cp437"),
                 11, "2026-09-14T23:30:00+02:00"),
            17, "110"),
       "fd:5", "SOCKET", kCharsetCp437, 30, 110},
      {"serial descriptor, logoff west of UTC with a fraction",
       With(With(With(EnigmaStdio(), 2, "serial"), 3, "7"), 11,
            "2026-09-14t16:10:30.75-05:00"),
       "fd:7", "SERIAL", kCharsetCp437, 10, 255},
      {"serial device", With(With(EnigmaStdio(), 2, "serial"), 3,
                             "/dev/ttyUSB0"),
       "/dev/ttyUSB0", "SERIAL", kCharsetCp437, 60, 255},
      {"local, utf-8 in lower case, level 0",
       With(With(With(EnigmaStdio(), 2, "local"), 12, "utf-8"), 17, "0"), "",
       "LOCAL", kCharsetUtf8, 60, 0},
      {"another character set is CP437",
       With(EnigmaStdio(), 12, "ISO-8859-1"), "stdio", "STDIO",
       kCharsetCp437, 60, 255},
      {"logoff passed", With(EnigmaStdio(), 11, "2026-09-14T20:59:00Z"),
       "stdio", "STDIO", kCharsetCp437, 0, 255},
      {"logoff in 59 seconds", With(EnigmaStdio(), 11, "2026-09-14T21:00:59Z"),
       "stdio", "STDIO", kCharsetCp437, 0, 255},
      {"logoff a year on", With(EnigmaStdio(), 11, "2027-09-14T21:00:00Z"),
       "stdio", "STDIO", kCharsetCp437, 32767, 255},
      {"a later 1.x", With(EnigmaStdio(), 1, "1.3"), "stdio", "STDIO",
       kCharsetCp437, 60, 255},
  };
  for (const auto& c : cases) {
    ResetSession();
    fake.line.redirect.clear();
    Read(c.lines);
    EXPECT_EQ(Session.DropKind, 12) << c.name;
    EXPECT_EQ(fake.line.redirect, c.redirect) << c.name;
    EXPECT_FALSE(fake.line.redirect_telnet) << c.name;
    EXPECT_EQ(Session.ConnectBaud, c.baud) << c.name;
    EXPECT_EQ(Session.ComPort, 1) << c.name;
    EXPECT_EQ(Session.CallerCharset, c.charset) << c.name;
    EXPECT_EQ(Session.MinutesLeft, c.minutes) << c.name;
    EXPECT_EQ(Session.SecurityLevel, c.level) << c.name;
  }
}

TEST_F(BbsdevDrpTest, CallerFields) {
  Read(With(With(EnigmaStdio(), 8, "N"), 18, "0"));
  EXPECT_EQ(Session.UserName, "Owl");
  EXPECT_EQ(Session.Alias, "Owl");
  EXPECT_EQ(Session.FirstName, "");  // start-up derives it from the name
  EXPECT_EQ(Session.AnsiOn, 0);
  EXPECT_EQ(Session.ColorOn, 0);
  EXPECT_EQ(Session.NodeNumber, 1);
  EXPECT_EQ(Session.PageLength, 25);
  EXPECT_EQ(Session.LoginTime, "21:00");
  ResetSession();
  Read(EnigmaStdio());
  EXPECT_EQ(Session.AnsiOn, -1);
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.NodeNumber, 3);
}

// The caller's name in UTF-8: what code page 437 has, as its codes; the
// rest, and controls, as '?'.
TEST_F(BbsdevDrpTest, Utf8NamesInCodePage437) {
  Read(With(With(EnigmaStdio(), 4, "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m \xE2\x98\x83"
                                   "\x1b[2J\xC3"),
            15, "Caf\xC3\xA9 \xE2\x96\x88"));
  EXPECT_EQ(Session.UserName, "Zo\x89 \x8Fngstr\x94m ??[2J?");
  EXPECT_EQ(Session.BbsName, "Caf\x82 \xDB");
}

// The configuration's names win; the file's fill what it leaves empty.
TEST_F(BbsdevDrpTest, ConfigurationNamesWin) {
  Session.BbsName = "Harbour Light BBS";
  Session.SysopFirstName = "Mara";
  Session.SysopLastName = "Quillfeather";
  Session.SysopName = "Mara Quillfeather";
  Read(EnigmaStdio());
  EXPECT_EQ(Session.BbsName, "Harbour Light BBS");
  EXPECT_EQ(Session.SysopName, "Mara Quillfeather");
  ResetSession();
  Session.SysopName = " ";  // start-up's join of two empty lines
  Read(EnigmaStdio());
  EXPECT_EQ(Session.BbsName, "The Whispering Loft");
  EXPECT_EQ(Session.SysopName, "Tobias Ren");
  EXPECT_EQ(Session.SysopFirstName, "Tobias");
  EXPECT_EQ(Session.SysopLastName, "Ren");
}

// BBSDEV_DRP names the file; without it the configured path is read, in any
// directory and letter case.
TEST_F(BbsdevDrpTest, PathFromTheEnvironment) {
  std::string real = fake.dir + "/drop.drp";
  fake.WriteFile("drop.drp", CrLfFile(EnigmaStdio()));
  fake.system.env["BBSDEV_DRP"] = real;
  Session.DropPath = "C:\\BBS\\NODE1\\BBSDEV.DRP";
  SelectDropReader(LineTable(), 5);
  EXPECT_EQ(Session.DropKind, 12);
  EXPECT_EQ(Session.DropPath, real);
  EXPECT_EQ(Session.UserName, "Owl");

  ResetSession();
  fake.system.env.clear();
  fake.WriteFile("bbsdev.drp", CrLfFile(With(EnigmaStdio(), 4, "Wren")));
  Session.DropPath = "BBSDEV.DRP";
  SelectDropReader(LineTable(), 5);
  EXPECT_EQ(Session.UserName, "Wren");

  ResetSession();
  fake.system.env["BBSDEV_DRP"] = fake.dir + "/gone.drp";
  Session.DropPath = "BBSDEV.DRP";
  FailureReport f = FailureOf([] { SelectDropReader(LineTable(), 5); });
  EXPECT_EQ(f.code, 53);
  EXPECT_EQ(f.location, 150);
  EXPECT_EQ(f.doing, "read the drop file " + fake.dir + "/gone.drp");
}

// VELMARCH_CHARSET, when the sysop sets it, wins over the file's set once
// the line opens; unset, the file's set is the caller's.
TEST_F(BbsdevDrpTest, SysopCharsetWins) {
  struct {
    const char* file;
    const char* variable;  // "" unset
    int16_t opened;
  } cases[] = {
      {"UTF-8", "", kCharsetUtf8},    {"IBM437", "", kCharsetCp437},
      {"UTF-8", "cp437", kCharsetCp437}, {"IBM437", "utf8", kCharsetUtf8},
      {"UTF-8", "auto", kCharsetAuto},
  };
  for (const auto& c : cases) {
    std::string name = std::string(c.file) + " " + c.variable;
    ResetSession();
    fake.system.env.clear();
    if (*c.variable != '\0') fake.system.env["VELMARCH_CHARSET"] = c.variable;
    Read(With(EnigmaStdio(), 12, c.file));
    PortOpen(1, 0, 8, 0, 0, 3);
    EXPECT_EQ(Session.CallerCharset, c.opened) << name;
    PortClose();
  }
}

// A file that is not what the format says fails at location 150, with the
// line it could not read named in the words.
TEST_F(BbsdevDrpTest, BadFiles) {
  std::vector<std::string> short_file = EnigmaStdio();
  short_file.resize(18);
  struct {
    const char* name;
    std::vector<std::string> lines;
    int16_t code;
    const char* words;  // the end of the failure's words
  } cases[] = {
      {"18 lines", short_file, 62, "BBSDEV.DRP"},
      {"version 2.0", With(EnigmaStdio(), 1, "2.0"), 13,
       ", line 1 (the format version)"},
      {"version 1", With(EnigmaStdio(), 1, "1"), 13,
       ", line 1 (the format version)"},
      {"byte-order mark", With(EnigmaStdio(), 1, "\xEF\xBB\xBF" "1.0"), 13,
       ", line 1 (the format version)"},
      {"type telnet", With(EnigmaStdio(), 2, "telnet"), 13,
       ", line 2 (the communications type)"},
      {"type fossil", With(With(EnigmaStdio(), 2, "fossil"), 3, "0"), 68,
       ", line 2 (the communications type)"},
      {"type winserial", With(With(EnigmaStdio(), 2, "winserial"), 3, "448"),
       68, ", line 2 (the communications type)"},
      {"socket without descriptor", With(EnigmaStdio(), 2, "socket"), 13,
       ", line 3 (the communications parameters)"},
      {"socket fd:5", With(With(EnigmaStdio(), 2, "socket"), 3, "fd:5"), 13,
       ", line 3 (the communications parameters)"},
      {"socket -1", With(With(EnigmaStdio(), 2, "socket"), 3, "-1"), 13,
       ", line 3 (the communications parameters)"},
      {"width eighty", With(EnigmaStdio(), 6, "eighty"), 13,
       ", line 6 (the screen width)"},
      {"height empty", With(EnigmaStdio(), 7, ""), 13,
       ", line 7 (the screen height)"},
      {"height too large", With(EnigmaStdio(), 7, "40000"), 6,
       ", line 7 (the screen height)"},
      {"ANSI yes", With(EnigmaStdio(), 8, "yes"), 13, ", line 8 (ANSI)"},
      {"logoff without offset", With(EnigmaStdio(), 11, "2026-09-14T21:45:00"),
       13, ", line 11 (the time of logoff)"},
      {"logoff with a blank", With(EnigmaStdio(), 11, "2026-09-14 21:45:00Z"),
       13, ", line 11 (the time of logoff)"},
      {"logoff on 30 February", With(EnigmaStdio(), 11, "2026-02-30T10:00:00Z"),
       13, ", line 11 (the time of logoff)"},
      {"logoff at 24:00", With(EnigmaStdio(), 11, "2026-09-14T24:00:00Z"), 13,
       ", line 11 (the time of logoff)"},
      {"logoff offset +2", With(EnigmaStdio(), 11, "2026-09-14T21:45:00+2"),
       13, ", line 11 (the time of logoff)"},
      {"level high", With(EnigmaStdio(), 17, "high"), 13,
       ", line 17 (the access level)"},
      {"level beyond 32 bits", With(EnigmaStdio(), 17, "99999999999"), 6,
       ", line 17 (the access level)"},
      {"node x", With(EnigmaStdio(), 18, "x"), 13, ", line 18 (the node)"},
      {"node empty", With(EnigmaStdio(), 18, ""), 13, ", line 18 (the node)"},
  };
  for (const auto& c : cases) {
    ResetSession();
    fake.WriteFile("BBSDEV.DRP", CrLfFile(c.lines));
    Session.DropPath = "BBSDEV.DRP";
    FailureReport f = FailureOf([] { SelectDropReader(LineTable(), 5); });
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, 150) << c.name;
    EXPECT_EQ(f.doing, std::string("read the drop file BBSDEV.DRP") +
                           (c.code == 62 ? "" : c.words))
        << c.name;
  }
}

TEST_F(BbsdevDrpTest, FileIsLeftAsTheBbsWroteIt) {
  Read(With(EnigmaStdio(), 11, "2026-09-14T21:45:00Z"));
  std::string before = fake.ReadFile("BBSDEV.DRP");
  Session.MinutesLeftNow = 3;
  WriteDropFile();
  EXPECT_EQ(fake.ReadFile("BBSDEV.DRP"), before);
  EXPECT_EQ(fake.line.opens, 0);
}

}  // namespace
