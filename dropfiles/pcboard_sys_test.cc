#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"
#include "testing/record_builder.h"

namespace {

using testing_support::Record;

// "" when the two are the same bytes, else where they first differ.
std::string Difference(const std::string& got, const std::string& want) {
  size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      char text[64];
      std::snprintf(text, sizeof text, "offset %zu: 0x%02x, want 0x%02x", i,
                    static_cast<uint8_t>(got[i]),
                    static_cast<uint8_t>(want[i]));
      return text;
    }
  }
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.size()) + ", want " +
           std::to_string(want.size());
  }
  return "";
}

// A remote caller, MARTHA QUILLON, on node 3, user record 3.
Record SamplePcboardSys() {
  return Record(128)
      .Text(0, 2, "-1")  // display
      .Text(2, 2, " 0")  // printer
      .Text(4, 2, " 0")  // page bell
      .Text(6, 2, "-1")  // caller alarm
      .Text(8, 1, "X")   // sysop flag
      .Text(9, 2, "-1")  // error-correcting
      .Text(11, 1, "Y")  // ANSI
      .Text(12, 1, "C")  // node status
      .Text(13, 5, "38400")
      .Text(18, 5, " 9600")
      .Int(23, 3)
      .Text(25, 15, "MARTHA")
      .Text(40, 12, "OWL7NEST")
      .Int(52, 1205)  // 20:05
      .Int(54, 14)
      .Text(56, 5, "20:05")
      .Int(61, 60)
      .Int(63, 100)  // K bytes allowed
      .Code(65, 2)   // conference
      .Text(80, 4, " 12 ")
      .Text(84, 25, "MARTHA QUILLON")
      .Int(109, 35)
      .Code(111, 3)
      .Text(125, 1, "2");
}

// The caller's record in the BBS's user file.
Record SampleUserRecord() {
  return Record(400)
      .Text(25, 24, "BRANDT FALLS, OR")
      .Text(61, 13, "503-555-0199")
      .Text(74, 13, "503-555-0142")
      .Text(87, 6, "931231")
      .Text(98, 1, "N")
      .Text(99, 1, "Z")
      .Text(101, 6, "940110")
      .Code(107, 110)
      .Int(108, 42)
      .Code(110, 23)
      .Int(111, 7)
      .Int(113, 1234)
      .Text(123, 30, "LIKES THE ORACLE")
      .Int(183, 12)
      .Text(185, 6, "941231");
}

// Four records; the caller's is `caller_number`, the others belong to
// other callers.
std::string UserFile(const Record& caller, int caller_number) {
  std::string file;
  for (int n = 1; n <= 4; ++n) {
    file += n == caller_number
                ? caller.bytes()
                : Record(400)
                      .Text(25, 24, "RECORD " + std::to_string(n))
                      .Text(101, 6, "OTHER" + std::to_string(n))
                      .bytes();
  }
  return file;
}

// Line 29 names the user file; the BBS leaves blanks after it.
std::string PcboardDat(int lines, const std::string& user_file) {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    text += n == 29 ? user_file + "   " : "LINE " + std::to_string(n);
    text += "\r\n";
  }
  return text;
}

// The same caller as USERS.SYS has her, with values that differ from the
// user file's so that it shows which file a field came from.
Record SampleUsersSys() {
  return Record(258)
      .Code(39, 0)
      .NulText(40, 26, "MARTHA J QUILLON")
      .NulText(66, 25, std::string(2, '\0') + "SALEM, OR")
      .NulText(91, 13, "OWL7NEST")
      .Text(104, 14, "503-555-0101")
      .Text(118, 14, "503-555-0102")
      .Text(134, 6, "19:58 ")
      .Code(140, 1)
      .Text(141, 1, "G")
      .Int(145, 120)
      .Int(147, 43)
      .Code(149, 24)
      .Int(150, 8)
      .Int(152, 1235)
      .NulText(158, 31, std::string("LIKES\0THE ORACLE", 16))
      .Int(220, 40);
}

// The BBS's files for one session of kind 1 (in NODE1) or kind 2 (in
// NODE2); the user file is MAIN\USERS. A file left empty is not written.
struct BbsFiles {
  int kind;
  std::optional<std::string> pcboard_sys, pcboard_dat, users_sys, user_file;

  std::string Dir() const { return kind == 1 ? "NODE1" : "NODE2"; }

  void Install(platform::FakePlatform& fake) const {
    if (pcboard_sys) fake.WriteFile(Dir() + "/PCBOARD.SYS", *pcboard_sys);
    if (pcboard_dat) fake.WriteFile(Dir() + "/PCBOARD.DAT", *pcboard_dat);
    if (users_sys) fake.WriteFile(Dir() + "/USERS.SYS", *users_sys);
    if (user_file) fake.WriteFile("MAIN/USERS", *user_file);
    Session.DropPath = Dir() + (kind == 1 ? "\\PCBOARD.SYS" : "\\USERS.SYS");
  }
};

BbsFiles SampleFiles(int kind) {
  BbsFiles files{kind, SamplePcboardSys().bytes(),
                 PcboardDat(kind == 1 ? 119 : 90, "MAIN\\USERS"), std::nullopt,
                 UserFile(SampleUserRecord(), 3)};
  if (kind == 2) files.users_sys = SampleUsersSys().bytes();
  return files;
}

void Read(int kind) { kind == 1 ? ReadPcboardSys() : ReadUsersSys(); }
void Write(int kind) { kind == 1 ? WritePcboardSys() : WriteUsersSys(); }

// The failure `body` reports; code and location -1 when it reports none.
template <typename F>
FailureReport FailureOf(F body) {
  try {
    body();
  } catch (const FailureReport& f) {
    return f;
  }
  return FailureReport{-1, -1};
}

bool ScreenShows(const platform::Screen& screen, const std::string& text) {
  for (int row = 1; row <= platform::Screen::kRows; ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool ScreenBlank(const platform::Screen& screen) {
  for (int row = 1; row <= platform::Screen::kRows; ++row) {
    if (screen.RowText(row) != std::string(80, ' ')) return false;
  }
  return true;
}

// Between the cases of a table: a zeroed session, no environment, an empty
// directory and a blank local screen.
void NextCase(platform::FakePlatform& fake) {
  ResetSession();
  fake.system.env.clear();
  for (const auto& entry : std::filesystem::directory_iterator(fake.dir)) {
    std::filesystem::remove_all(entry.path());
  }
  fake.screen = platform::Screen();
}

struct PcboardSysTest : DoorTest {};
struct UsersSysTest : DoorTest {};

TEST_F(PcboardSysTest, ReadsTheCallerFromAllThreeFiles) {
  SampleFiles(1).Install(fake);
  ReadPcboardSys();

  EXPECT_EQ(Session.DropKind, 1);
  EXPECT_EQ(Session.ScreenOn, -1);
  EXPECT_EQ(Session.PrinterOn, 0);
  EXPECT_EQ(Session.PageBell, 0);
  EXPECT_EQ(Session.CallerAlarm, -1);
  EXPECT_EQ(Session.PcbSysopFlag, "X");
  EXPECT_EQ(Session.ErrorCorrected, 1);
  EXPECT_EQ(Session.GraphicsText, "Y");
  EXPECT_EQ(Session.ColorOn, -1);
  EXPECT_EQ(Session.NodeChatByte, "C");
  EXPECT_EQ(Session.LockedBaud, "38400");
  EXPECT_EQ(Session.ConnectBaud, "9600");
  EXPECT_EQ(Session.UserRecord, 3);
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.Password, "OWL7NEST");
  EXPECT_EQ(Session.LoginMinute, 1205);
  EXPECT_EQ(Session.MinutesUsed, 14);
  EXPECT_EQ(Session.LoginTime, "20:05");
  EXPECT_EQ(Session.TimeAllowed, 60);
  EXPECT_EQ(Session.ByteLimit, 102400);
  EXPECT_EQ(Session.Conference, "\x02");
  EXPECT_EQ(Session.PcbLastRead, " 12 ");
  EXPECT_EQ(Session.UserName, "MARTHA QUILLON");
  EXPECT_EQ(Session.MinutesLeft, 35);
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.ComPort, 2);

  // Record 3 of the user file, found through line 29 of PCBOARD.DAT.
  EXPECT_EQ(Session.City, "BRANDT FALLS, OR");
  EXPECT_EQ(Session.DataPhone, "503-555-0199");
  EXPECT_EQ(Session.HomePhone, "503-555-0142");
  EXPECT_EQ(Session.LastCallDate, "12-31-93");
  EXPECT_EQ(Session.ExpertMode, "N");
  EXPECT_EQ(Session.Protocol, "Z");
  EXPECT_EQ(Session.LastScanDate, "940110");
  EXPECT_EQ(Session.SecurityLevel, 110);
  EXPECT_EQ(Session.TimesOn, 42);
  EXPECT_EQ(Session.PageLength, 23);
  EXPECT_EQ(Session.Uploads, 7);
  EXPECT_EQ(Session.Downloads, 1234);
  EXPECT_EQ(Session.Comment, "LIKES THE ORACLE");
  EXPECT_EQ(Session.ElapsedMinutes, 12);
  EXPECT_EQ(Session.ExpireDate, "941231");
}

TEST_F(PcboardSysTest, FlagTexts) {
  // Offsets 0 to 10: display, printer, page bell, caller alarm (two bytes
  // each), the sysop flag (one), error-correcting (two).
  struct Case {
    const char* name;
    const char* flags;
    int16_t screen, printer, bell, alarm;
    const char* sysop;
    int16_t corrected;
  } cases[] = {
      // clang-format off
      {"display", "-1" " 0" " 0" " 0" " " " 0", -1, 0, 0, 0, "", 0},
      {"printer", " 0" "-1" " 0" " 0" " " " 0", 0, -1, 0, 0, "", 0},
      {"page bell", " 0" " 0" "-1" " 0" " " " 0", 0, 0, -1, 0, "", 0},
      {"caller alarm", " 0" " 0" " 0" "-1" " " " 0", 0, 0, 0, -1, "", 0},
      {"error-correcting", " 0" " 0" " 0" " 0" "N" "-1", 0, 0, 0, 0, "N", 1},
      {"only -1 is true", "1 " "-0" "-2" "0-" "X" "1-", 0, 0, 0, 0, "X", 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    NextCase(fake);
    BbsFiles files = SampleFiles(1);
    files.pcboard_sys = Record(*files.pcboard_sys).Raw(0, c.flags).bytes();
    files.Install(fake);
    ReadPcboardSys();
    EXPECT_EQ(Session.ScreenOn, c.screen) << c.name;
    EXPECT_EQ(Session.PrinterOn, c.printer) << c.name;
    EXPECT_EQ(Session.PageBell, c.bell) << c.name;
    EXPECT_EQ(Session.CallerAlarm, c.alarm) << c.name;
    EXPECT_EQ(Session.PcbSysopFlag, c.sysop) << c.name;
    EXPECT_EQ(Session.ErrorCorrected, c.corrected) << c.name;
  }
}

TEST_F(PcboardSysTest, ConnectSpeeds) {
  struct Case {
    const char* name;
    int kind;
    const char* locked;
    const char* connect;
    const char* want_locked;
    const char* want_connect;
  } cases[] = {
      {"local caller", 1, "38400", "Local", "38400", "LOCAL"},
      {"local caller beside USERS.SYS", 2, "19200", "local", "19200", "LOCAL"},
      {"blanks trimmed", 1, " 2400", "2400 ", "2400", "2400"},
      {"five digits", 2, "57600", "14400", "57600", "14400"},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    BbsFiles files = SampleFiles(c.kind);
    files.pcboard_sys = Record(*files.pcboard_sys)
                            .Text(13, 5, c.locked)
                            .Text(18, 5, c.connect)
                            .bytes();
    files.Install(fake);
    Read(c.kind);
    EXPECT_EQ(Session.LockedBaud, c.want_locked) << c.name;
    EXPECT_EQ(Session.ConnectBaud, c.want_connect) << c.name;
  }
}

TEST_F(PcboardSysTest, EmptyConnectSpeedEndsAtOnce) {
  for (int kind : {1, 2}) {
    NextCase(fake);
    BbsFiles files = SampleFiles(kind);
    files.pcboard_sys = Record(*files.pcboard_sys).Text(18, 5, "").bytes();
    files.pcboard_dat.reset();  // never reached
    files.Install(fake);
    EXPECT_THROW(Read(kind), ProgramEnd) << "kind " << kind;
    EXPECT_EQ(Session.DropKind, kind);
    EXPECT_EQ(Session.UserName, "") << "kind " << kind;
    EXPECT_TRUE(ScreenBlank(fake.screen)) << "kind " << kind;
  }
}

TEST_F(PcboardSysTest, GraphicsByteReadAndWrittenBack) {
  struct Case {
    const char* name;
    char byte;
    const char* text;
    int16_t color;
    char written;
  } cases[] = {
      {"Y", 'Y', "Y", -1, 'Y'},
      {"N", 'N', "N", 0, 'N'},
      {"lower-case y", 'y', "N", 0, 'N'},
      {"byte 7", '\x07', "N", 0, 'N'},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    BbsFiles files = SampleFiles(1);
    files.pcboard_sys =
        Record(*files.pcboard_sys).Raw(11, std::string(1, c.byte)).bytes();
    files.Install(fake);
    ReadPcboardSys();
    EXPECT_EQ(Session.GraphicsText, c.text) << c.name;
    EXPECT_EQ(Session.ColorOn, c.color) << c.name;
    WritePcboardSys();
    EXPECT_EQ(fake.ReadFile("NODE1/PCBOARD.SYS")[11], c.written) << c.name;
  }
}

TEST_F(PcboardSysTest, WriteBackChangesOnlyTheDoorsFields) {
  BbsFiles files = SampleFiles(1);
  const std::string tail = "BYTES AFTER THE RECORD";
  files.pcboard_sys = *files.pcboard_sys + tail;
  files.Install(fake);
  ReadPcboardSys();

  // 35 minutes left at entry, 10 minutes in the door, 5 granted by the
  // sysop, who also toggled the display, the page bell and the sysop flag.
  Session.MinutesLeftNow = 30;
  Session.MinutesUsed = 24;
  Session.ScreenOn = 0;
  Session.PageBell = -1;
  Session.PcbSysopFlag = "";
  // None of these reach the file: their bytes stay as read.
  Session.UserName = "SOMEONE ELSE";
  Session.FirstName = "SOMEONE";
  Session.Password = "CHANGED";
  Session.ConnectBaud = "LOCAL";
  Session.LockedBaud = "LOCAL";
  Session.UserRecord = 9;
  Session.LoginMinute = 0;
  Session.LoginTime = "00:00";
  Session.TimeAllowed = 999;
  Session.Conference = "9";
  Session.ErrorCorrected = 0;
  Session.MinutesLeft = 999;
  Session.NodeNumber = 9;
  Session.ComPort = 4;
  WritePcboardSys();

  std::string want = Record(*files.pcboard_sys)
                         .Text(0, 2, " 0")
                         .Text(4, 2, "-1")
                         .Text(8, 1, "")
                         .Int(54, 24)
                         .Text(80, 4, "12")  // leading blank dropped
                         .Int(109, 30)
                         .bytes();
  EXPECT_EQ(Difference(fake.ReadFile("NODE1/PCBOARD.SYS"), want), "");
}

TEST_F(PcboardSysTest, PcboardDatBesideOrThroughPcbdat) {
  // A second PCBOARD.DAT that names a second user file; the caller's record
  // there has another last-scan date.
  const std::string other_users =
      UserFile(SampleUserRecord().Text(101, 6, "930707"), 3);
  struct Case {
    const char* name;
    int kind;
    bool through_env;
    const char* scan_date;
  } cases[] = {
      {"beside PCBOARD.SYS", 1, false, "940110"},
      {"PCBDAT", 1, true, "930707"},
      {"beside the PCBOARD.SYS beside USERS.SYS", 2, false, "940110"},
      {"PCBDAT beside USERS.SYS", 2, true, "930707"},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    fake.system.env.clear();
    fake.WriteFile("CONFIG/PCB.DAT",
                   PcboardDat(c.kind == 1 ? 119 : 90, "MAIN\\OTHERS"));
    fake.WriteFile("MAIN/OTHERS", other_users);
    if (c.through_env) fake.system.env["PCBDAT"] = "CONFIG\\PCB.DAT";
    SampleFiles(c.kind).Install(fake);
    Read(c.kind);
    EXPECT_EQ(Session.LastScanDate, c.scan_date) << c.name;
  }
}

TEST_F(PcboardSysTest, ReadFailuresAtTheirStage) {
  struct Case {
    const char* name;
    int kind;
    void (*change)(BbsFiles&);
    int16_t code, location;
    bool missing_file_message;
  } cases[] = {
      {"no PCBOARD.SYS", 1, [](BbsFiles& f) { f.pcboard_sys.reset(); }, 53, 50,
       true},
      {"PCBOARD.SYS of 127 bytes", 1,
       [](BbsFiles& f) { f.pcboard_sys->resize(127); }, 62, 50, false},
      {"no PCBOARD.DAT", 1, [](BbsFiles& f) { f.pcboard_dat.reset(); }, 53, 60,
       false},
      {"PCBOARD.DAT of 118 lines", 1,
       [](BbsFiles& f) { f.pcboard_dat = PcboardDat(118, "MAIN\\USERS"); }, 62,
       60, false},
      {"no user file, nor its directory", 1,
       [](BbsFiles& f) { f.user_file.reset(); }, 76, 70, false},
      {"user file ends inside the record", 1,
       [](BbsFiles& f) { f.user_file->resize(2 * 400 + 399); }, 62, 70, false},
      {"user record 0", 1,
       [](BbsFiles& f) {
         f.pcboard_sys = Record(*f.pcboard_sys).Int(23, 0).bytes();
       },
       63, 70, false},
      {"no PCBOARD.SYS beside USERS.SYS", 2,
       [](BbsFiles& f) { f.pcboard_sys.reset(); }, 53, 80, false},
      {"PCBOARD.DAT of 89 lines", 2,
       [](BbsFiles& f) { f.pcboard_dat = PcboardDat(89, "MAIN\\USERS"); }, 62,
       90, false},
      {"user file of two records", 2,
       [](BbsFiles& f) { f.user_file->resize(2 * 400); }, 62, 100, false},
      {"USERS.SYS of 257 bytes", 2,
       [](BbsFiles& f) { f.users_sys->resize(257); }, 62, 110, false},
      {"no USERS.SYS", 2, [](BbsFiles& f) { f.users_sys.reset(); }, 53, 110,
       false},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    BbsFiles files = SampleFiles(c.kind);
    c.change(files);
    files.Install(fake);
    FailureReport f = FailureOf([&] { Read(c.kind); });
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, c.location) << c.name;
    EXPECT_EQ(ScreenShows(fake.screen, "Error reading System File!!"),
              c.missing_file_message)
        << c.name;
  }
}

TEST_F(PcboardSysTest, WriteFailuresAtTheirStage) {
  struct Case {
    const char* name;
    int kind;
    const char* removed;
    int16_t elapsed, adjust;
    int16_t code, location;
  } cases[] = {
      {"PCBOARD.SYS gone", 1, "NODE1/PCBOARD.SYS", 0, 0, 53, 9921},
      {"PCBOARD.SYS beside USERS.SYS gone", 2, "NODE2/PCBOARD.SYS", 0, 0, 53,
       180},
      {"USERS.SYS gone", 2, "NODE2/USERS.SYS", 0, 0, 53, 9930},
      {"elapsed minutes past 16 bits", 2, nullptr, 32767, 1, 6, 9930},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    SampleFiles(c.kind).Install(fake);
    Read(c.kind);
    if (c.removed) std::filesystem::remove(fake.dir + "/" + c.removed);
    Session.ElapsedMinutes = c.elapsed;
    Session.TimeAdjust = c.adjust;
    FailureReport f = FailureOf([&] { Write(c.kind); });
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.location, c.location) << c.name;
  }
}

TEST_F(UsersSysTest, ReadsTheCallerFromUsersSys) {
  SampleFiles(2).Install(fake);
  ReadUsersSys();

  EXPECT_EQ(Session.DropKind, 2);
  // From the PCBOARD.SYS beside it.
  EXPECT_EQ(Session.ConnectBaud, "9600");
  EXPECT_EQ(Session.FirstName, "MARTHA");
  EXPECT_EQ(Session.MinutesLeft, 35);
  EXPECT_EQ(Session.ByteLimit, 102400);
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.MinutesUsed, 0);   // offset 54 is for kind 1
  EXPECT_EQ(Session.PcbLastRead, "");  // offset 80 likewise
  // From the user file: the three dates only.
  EXPECT_EQ(Session.LastCallDate, "12-31-93");
  EXPECT_EQ(Session.LastScanDate, "940110");
  EXPECT_EQ(Session.ExpireDate, "941231");
  // From USERS.SYS, NULs read as blanks where the field is cleaned.
  EXPECT_EQ(Session.UserName, "MARTHA J QUILLON");
  EXPECT_EQ(Session.City, "SALEM, OR");
  EXPECT_EQ(Session.Password, "OWL7NEST");
  EXPECT_EQ(Session.DataPhone, "503-555-0101");
  EXPECT_EQ(Session.HomePhone, "503-555-0102");
  EXPECT_EQ(Session.ExpertMode, "Y");
  EXPECT_EQ(Session.Protocol, "G");
  EXPECT_EQ(Session.SecurityLevel, 120);
  EXPECT_EQ(Session.TimesOn, 43);
  EXPECT_EQ(Session.PageLength, 24);
  EXPECT_EQ(Session.Uploads, 8);
  EXPECT_EQ(Session.Downloads, 1235);
  EXPECT_EQ(Session.Comment, "LIKES THE ORACLE");
  EXPECT_EQ(Session.ElapsedMinutes, 40);
}

TEST_F(UsersSysTest, ExpertModeIsCodeOne) {
  struct Case {
    const char* name;
    uint8_t code;
    const char* want;
  } cases[] = {
      {"code 1", 1, "Y"},
      {"code 0", 0, "N"},
      {"letter Y", 'Y', "N"},
  };
  for (const Case& c : cases) {
    NextCase(fake);
    BbsFiles files = SampleFiles(2);
    files.users_sys = Record(*files.users_sys).Code(140, c.code).bytes();
    files.Install(fake);
    ReadUsersSys();
    EXPECT_EQ(Session.ExpertMode, c.want) << c.name;
  }
}

TEST_F(UsersSysTest, ShortPcboardSysEndsTheDoor) {
  for (size_t size : {0, 127}) {
    NextCase(fake);
    double slept_before = fake.clock.slept();
    BbsFiles files = SampleFiles(2);
    files.pcboard_sys->resize(size);
    files.Install(fake);
    fake.screen.SetWindow(1, 23);
    EXPECT_THROW(ReadUsersSys(), ProgramEnd) << size;
    EXPECT_TRUE(ScreenShows(fake.screen, "Error reading PCBOARD.SYS")) << size;
    EXPECT_EQ(fake.screen.window_top(), 1) << size;
    EXPECT_EQ(fake.screen.window_bottom(), 25) << size;
    EXPECT_NEAR(fake.clock.slept() - slept_before, 4.0, 0.2) << size;
    EXPECT_EQ(Session.UserName, "") << size;  // USERS.SYS never read
    EXPECT_EQ(fake.ReadFile("NODE2/PCBOARD.SYS").size(), size);
  }
}

TEST_F(UsersSysTest, WriteBackChangesOnlyTheDoorsFields) {
  BbsFiles files = SampleFiles(2);
  files.Install(fake);
  ReadUsersSys();

  fake.clock.Set(1994, 3, 15, 14, 7, 33);
  Session.MinutesLeftNow = 30;
  Session.MinutesUsed = 24;
  Session.ScreenOn = 0;
  Session.PageBell = -1;
  Session.PcbSysopFlag = "";
  Session.TimeAdjust = -5;
  Session.SecurityLevel = 40000;  // only its low 16 bits fit
  // Taken from the session as they are.
  Session.Protocol = "X";
  Session.PageLength = 25;
  Session.Uploads = 70007;
  Session.Downloads = 9;
  // None of these reach the files.
  Session.PcbLastRead = "9999";
  Session.UserName = "SOMEONE ELSE";
  Session.City = "ELSEWHERE";
  Session.Password = "CHANGED";
  Session.DataPhone = "000";
  Session.HomePhone = "000";
  Session.ExpertMode = "N";
  Session.TimesOn = 1;
  Session.Comment = "CHANGED";
  Session.ElapsedMinutes = 40;
  WriteUsersSys();

  std::string want_pcb = Record(*files.pcboard_sys)
                             .Text(0, 2, " 0")
                             .Text(4, 2, "-1")
                             .Text(8, 1, "")
                             .Int(54, 24)
                             .Int(109, 30)
                             .bytes();
  EXPECT_EQ(Difference(fake.ReadFile("NODE2/PCBOARD.SYS"), want_pcb), "");
  std::string want_users = Record(*files.users_sys)
                               .Code(39, 1)
                               .Text(134, 6, "14:07")
                               .Text(141, 1, "X")
                               .Raw(145, "\x40\x9c")  // 40000 - 65536
                               .Code(149, 25)
                               .Raw(150, "\x77\x11")  // 70007 - 65536
                               .Int(152, 9)
                               .Int(220, 35)
                               .bytes();
  EXPECT_EQ(Difference(fake.ReadFile("NODE2/USERS.SYS"), want_users), "");
}

}  // namespace
