// Every kind of drop file but DOOR.SYS as a BBS runs the door with it: the
// BBS's files for a remote caller on COM1, the real program, a short visit
// (the line opened, the title, the menu, "2", the goodbye) and then the
// files left behind, byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/door_harness.h"
#include "testing/record_builder.h"

namespace e2e {
namespace {

// The ANSI detection's blank and cursor position request.
#define DETECTION " " CURSOR_REQUEST

// The BBS's own directory, beside the node directory: its user file.
const char kMainDir[] = "main";

// Bounds against a door that stops talking, generous for a loaded machine:
// its own pauses before the menu are 2 and 3 seconds.
constexpr double kScreenWait = 30;
constexpr double kExitWait = 30;

// Minutes the caller spent on the BBS before it opened the door.
constexpr int kMinutesBeforeDoor = 5;
constexpr int kDay = 1440;

int DayMinute(int minute) { return ((minute % kDay) + kDay) % kDay; }

std::string HhMm(int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", DayMinute(minute) / 60,
                DayMinute(minute) % 60);
  return text;
}

// Where the menu key is echoed: at the start of the row below the menu,
// which the door counts as one row for each line of the screen's file (a
// last line without a line end too).
std::string MenuKeyAt(const DoorRun& run) {
  std::string data = run.ReadFile(std::string(kDoorDir) + "/" + kMenu);
  data = data.substr(0, data.find('\x1a'));
  size_t rows = std::count(data.begin(), data.end(), '\n');
  if (!data.empty() && data.back() != '\n') ++rows;
  return ESC "[" + std::to_string(rows) + ";1f";
}

// The call as the BBS knows it when it starts the door.
struct Call {
  std::string root;  // the run's root: the BBS's files name paths in it
  int logon;         // minute of the day the caller logged on
};

// The minutes of the door's clock that its write-back depends on, each a
// minute of the day: when the door started, when it last worked out the
// caller's time (the goodbye, right before the write), when it wrote.
struct Moments {
  int start;
  int last;
  int write;
  int InDoor() const { return DayMinute(last - start); }
  int SinceLogon(const Call& call) const {
    return DayMinute(last - call.logon);
  }
};

// The files of a case by path relative to the run's root, and their bytes.
using Files = std::map<std::string, std::string>;

// The node directory's file `name`.
std::string Node(const std::string& name) {
  return std::string(kNodeDir) + "/" + name;
}

using testing_support::Record;

// Each kind's files: with `back` null, as the BBS writes them; else as the
// door must leave them when its clock read `back`.

// PCBOARD.SYS for ADA FERROW, user record 3, on node 1, COM1, 60 minutes
// left. `kind` 1 or 2: the write-back of kind 1 also trims the field at
// offset 80 (its leading blanks move to the end).
std::string PcboardSys(const Call& call, const Moments* back, int kind) {
  Record r(128);
  r.Text(0, 2, "-1")     // display
      .Text(2, 2, " 0")  // printer
      .Text(4, 2, "-1")  // page bell
      .Text(6, 2, " 0")  // caller alarm
      .Text(8, 1, "X")   // sysop flag
      .Text(9, 2, "-1")  // error-correcting
      .Text(11, 1, "Y")  // ANSI
      .Text(12, 1, "C")  // node status
      .Text(13, 5, "38400")
      .Text(18, 5, "14400")
      .Int(23, 3)
      .Text(25, 15, "ADA")
      .Text(40, 12, "LANTERN")
      .Int(52, call.logon)
      .Int(54, kMinutesBeforeDoor)
      .Text(56, 5, HhMm(call.logon))
      .Int(61, 60)
      .Int(63, 100)  // K bytes allowed
      .Code(65, 2)   // conference
      .Text(80, 4, "  42")
      .Text(84, 25, "ADA FERROW")
      .Int(109, 60)
      .Code(111, 1)
      .Text(125, 1, "1");
  if (back != nullptr) {
    r.Int(54, back->SinceLogon(call)).Int(109, 60 - back->InDoor());
    if (kind == 1) r.Text(80, 4, "42");
  }
  return r.bytes();
}

// The BBS's configuration: line 29 names its user file.
std::string PcboardDat(const Call& call) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 119; ++n) {
    lines.push_back("setting " + std::to_string(n));
  }
  lines[0] = "HARBOUR LIGHT BBS";
  lines[28] = call.root + "/" + kMainDir + "/USERS";
  return Joined(lines);
}

// The user file: three callers, ADA FERROW the third.
std::string UserFile() {
  const char* const names[] = {"MARA QUILLFEATHER", "TOBIAS REN", "ADA FERROW"};
  std::string file;
  for (int i = 0; i < 3; ++i) {
    file += Record(400)
                .Text(0, 25, names[i])
                .Text(25, 24, "MILLBROOK, OR")
                .Text(61, 13, "503-555-0199")
                .Text(74, 13, "503-555-0142")
                .Text(87, 6, "260314")
                .Text(98, 1, "N")
                .Text(99, 1, "Z")
                .Text(101, 6, "260313")
                .Code(107, static_cast<uint8_t>(100 + i))
                .Int(108, 40 + i)
                .Code(110, 23)
                .Int(111, 5)
                .Int(113, 12)
                .Text(123, 30, "Likes oracles")
                .Int(183, 40)
                .Text(185, 6, "991231")
                .bytes();
  }
  return file;
}

Files PcboardSysFiles(const Call& call, const Moments* back) {
  return {{Node("PCBOARD.SYS"), PcboardSys(call, back, 1)},
          {Node("PCBOARD.DAT"), PcboardDat(call)},
          {std::string(kMainDir) + "/USERS", UserFile()}};
}

// USERS.SYS for the same caller: the write-back sets the flag at offset 39
// and puts the time of the write at offset 134.
Files UsersSysFiles(const Call& call, const Moments* back) {
  Record users(258);
  users.Code(39, 0)
      .NulText(40, 26, "ADA FERROW")
      .NulText(66, 25, "MILLBROOK, OR")
      .NulText(91, 13, "LANTERN")
      .Text(104, 14, "503-555-0199")
      .Text(118, 14, "503-555-0142")
      .Text(134, 6, "21:17 ")
      .Code(140, 0)
      .Text(141, 1, "Z")
      .Int(145, 110)
      .Int(147, 42)
      .Code(149, 23)
      .Int(150, 5)
      .Int(152, 12)
      .NulText(158, 31, "Likes oracles")
      .Int(220, 40);
  if (back != nullptr) users.Code(39, 1).Text(134, 6, HhMm(back->write) + " ");
  return {{Node("USERS.SYS"), users.bytes()},
          {Node("PCBOARD.SYS"), PcboardSys(call, back, 2)},
          {Node("PCBOARD.DAT"), PcboardDat(call)},
          {std::string(kMainDir) + "/USERS", UserFile()}};
}

// A text drop file's lines, numbered from 1 as the BBS numbers them.
class Lines {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::string& operator[](int n) {
    return lines_.at(static_cast<size_t>(n - 1));
  }
  std::string File() const { return Joined(lines_); }

 private:
  std::vector<std::string> lines_;
};

// Written back with the security level and the minutes left behind one
// blank.
Files DorinfoFiles(const Call&, const Moments* back) {
  Lines lines({
      "HARBOUR LIGHT BBS",  // 1 BBS
      "MARA",               // 2 sysop's first name
      "QUILLFEATHER",       // 3 sysop's last name
      "COM1",               // 4 port
      "38400 BAUD,N,8,1",   // 5 speed
      "0",                  // 6
      "ADA",                // 7 first name
      "FERROW",             // 8 last name
      "MILLBROOK, OR",      // 9 city
      "1",                  // 10 graphics
      "110",                // 11 security level
      "60",                 // 12 minutes left
      "1",                  // 13
  });
  if (back != nullptr) {
    lines[11] = " 110";
    lines[12] = " " + std::to_string(60 - back->InDoor());
  }
  return {{Node("DORINFO1.DEF"), lines.File()}};
}

// Written back with the minutes left and the minutes used since the logon.
Files CallInfoFiles(const Call& call, const Moments* back) {
  Lines lines({
      "ADA FERROW",                        // 1 name
      "3",                                 // 2 speed code: 9600
      "MILLBROOK, OR",                     // 3 city
      "110",                               // 4 security level
      "60",                                // 5 minutes left
      "COLOR",                             // 6 graphics
      "LANTERN",                           // 7 password
      "17",                                // 8 user record
      std::to_string(kMinutesBeforeDoor),  // 9 minutes used
      HhMm(call.logon),                    // 10
      HhMm(call.logon) + " 03/14/26",      // 11 logon
      "1,2,3",                             // 12 conferences
      "0",                                 // 13 files today
      "9999",                              // 14 daily K limit
      "0",                                 // 15 daily K
      "0",                                 // 16
      "503-555-0142",                      // 17 home phone
      "03/12/26 21:17",                    // 18 last call
      "NOVICE",                            // 19 expert mode
      "Z",                                 // 20 protocol
      "03/13/26",                          // 21 last new-files scan
      "42",                                // 22 times on
      "23",                                // 23 page length
      "0",                                 // 24
      "5",                                 // 25 uploads
      "12",                                // 26 downloads
      "8",                                 // 27 data bits
      "REMOTE",                            // 28
      "COM1",                              // 29 port
      "06/02/71",                          // 30 birth date
      "38400",                             // 31 port speed
      "0",                                 // 32
      "MNP/V42BIS",                        // 33 modem
      "0",                                 // 34
      "1",                                 // 35 node
      "N",                                 // 36
  });
  if (back != nullptr) {
    lines[5] = std::to_string(60 - back->InDoor());
    lines[9] = std::to_string(back->SinceLogon(call));
  }
  return {{Node("CALLINFO.BBS"), lines.File()}};
}

// ANSI on line 10, so start-up's clear is already in ANSI. Written back
// with the minutes left and line 27 as 0.
Files SfDoorsFiles(const Call& call, const Moments* back) {
  Lines lines({
      "17",                             // 1 user record
      "ADA FERROW",                     // 2 name
      "LANTERN",                        // 3 password
      "ADA",                            // 4 first name
      "38400",                          // 5 speed
      "1",                              // 6 port
      "60",                             // 7 minutes left
      "1200",                           // 8
      "C:\\BBS\\",                      // 9
      "TRUE",                           // 10 ANSI
      "110",                            // 11 security level
      "5",                              // 12 uploads
      "12",                             // 13 downloads
      "60",                             // 14 minutes allowed
      std::to_string(call.logon * 60),  // 15 logon, seconds
      std::to_string(call.logon),       // 16 logon, minutes
      "FALSE",                          // 17
      "FALSE",                          // 18
      "FALSE",                          // 19
      "0",                              // 20
      "TRUE",                           // 21 error-correcting
      "FALSE",                          // 22
      "FALSE",                          // 23
      "1",                              // 24 node
      "0",                              // 25
      "0",                              // 26 files today
      "7",                              // 27
      "0",                              // 28 daily K
      "1200",                           // 29 K uploaded
      "3400",                           // 30 K downloaded
      "503-555-0142",                   // 31 home phone
      "MILLBROOK, OR",                  // 32 city
  });
  if (back != nullptr) {
    lines[7] = std::to_string(60 - back->InDoor());
    lines[27] = "0";
  }
  return {{Node("SFDOORS.DAT"), lines.File()}};
}

// USERINFO.DAT is only read; the DOOR.SYS beside it is rewritten from
// both: its date with "-", and the name, minutes left, alias, the two flags,
// the last scan and the logon time from USERINFO.DAT.
Files UserInfoFiles(const Call&, const Moments* back) {
  Lines userinfo({
      "ADA FERROW",     // 1 name
      "38400",          // 2 speed
      "MILLBROOK, OR",  // 3
      "Y",              // 4 ANSI but no graphics
      "N",              // 5 error-correcting
      "14:20:33",       // 6 logon time
      "503-555-0142",   // 7
      "45",             // 8 minutes left
      "110",            // 9
      "42",             // 10
      "Z",              // 11
      "5",              // 12
      "12",             // 13
      "N",              // 14
      "LAMPLIGHTER",    // 15 alias
      "1200",           // 16
      "3400",           // 17
      "0",              // 18
      "03/12/26",       // 19 last new-files scan
  });
  Lines door_sys(DoorRun::SampleDoorSys());
  if (back != nullptr) {
    door_sys[10] = "ADA FERROW";
    door_sys[17] = "03-14-26";
    door_sys[19] = std::to_string(45 - back->InDoor());
    door_sys[36] = "LAMPLIGHTER";
    door_sys[38] = "N";
    door_sys[39] = "Y";
    door_sys[43] = "03/12/26";
    door_sys[44] = "14:20";
  }
  return {{Node("USERINFO.DAT"), userinfo.File()},
          {Node("DOOR.SYS"), door_sys.File()}};
}

// Only read. The logon time ends the line; the door counts the caller's
// minutes left from it.
Files GtUserFiles(const Call& call, const Moments*) {
  return {
      {Node("GTUSER.BBS"), "5 ADA FERROW 17 38400,14400 ANSI 03-14-26 60 90 " +
                               HhMm(call.logon) + CRLF}};
}

// Line 6 N: the caller's terminal answers the ANSI detection, so it comes
// back Y. Line 14 0: the port speed is the connection's, written back so.
Files TriBbsFiles(const Call&, const Moments* back) {
  Lines lines({
      "17",                 // 1 user record
      "Ada Ferrow",         // 2 name
      "LANTERN",            // 3 password
      "110",                // 4 security level
      "N",                  // 5 expert mode
      "N",                  // 6 ANSI
      "60",                 // 7 minutes left
      "503-555-0142",       // 8 phone
      "Millbrook, OR",      // 9 city
      "06/02/71",           // 10 birth date
      "1",                  // 11 node
      "1",                  // 12 port
      "38400",              // 13 speed
      "0",                  // 14 port speed
      "Y",                  // 15
      "Y",                  // 16 error-correcting
      "Harbour Light BBS",  // 17 BBS
      "Mara Quillfeather",  // 18 sysop
  });
  if (back != nullptr) {
    lines[6] = "Y";
    lines[7] = std::to_string(60 - back->InDoor());
    lines[14] = "38400";
  }
  return {{Node("TRIBBS.SYS"), lines.File()}};
}

// Only read; 31 lines, more than the door reads.
Files ChainTxtFiles(const Call&, const Moments*) {
  Lines lines({
      "17",                 // 1 user record
      "ADA",                // 2 alias
      "Ada Ferrow",         // 3 name
      "",                   // 4
      "55",                 // 5 age
      "F",                  // 6
      "1200.00",            // 7
      "03/14/26",           // 8 last call
      "80",                 // 9 columns
      "25",                 // 10 rows
      "110",                // 11 security level
      "0",                  // 12
      "0",                  // 13
      "1",                  // 14 ANSI
      "1",                  // 15 remote
      "3600.000",           // 16 seconds left
      "C:\\BBS\\GFILES\\",  // 17
      "C:\\BBS\\DATA\\",    // 18
      "NET.LOG",            // 19
      "38400",              // 20 speed
      "1",                  // 21 port
      "Harbour Light BBS",  // 22
      "Mara Quillfeather",  // 23
      "50700",              // 24
      "300",                // 25 seconds used
      "1200",               // 26
      "5",                  // 27 uploads
      "3400",               // 28
      "12",                 // 29 downloads
      "8N1",                // 30
      "0",                  // 31
  });
  return {{Node("CHAIN.TXT"), lines.File()}};
}

struct KindCase {
  const char* label;
  const char* drop_name;  // in the node directory, named by the configuration
  // Lines 5 and 6 of the configuration, the port and node; null for none.
  const char* config_port;
  const char* config_node;
  bool ansi_known;  // the drop file says ANSI: start-up clears in ANSI
  Files (*files)(const Call& call, const Moments* back);
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.drop_name; }

// Where two files part: the offset, the line there, and what each holds
// from the start of that line (at most a few bytes before the offset, for a
// binary record).
std::string Difference(const std::string& got, const std::string& want) {
  size_t n = std::min(got.size(), want.size());
  size_t at = std::mismatch(got.begin(), got.begin() + n, want.begin()).first -
              got.begin();
  size_t line_start = at == 0 ? std::string::npos : got.rfind('\n', at - 1);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  size_t line = std::count(got.begin(), got.begin() + line_start, '\n') + 1;
  size_t from = std::max(line_start, at > 8 ? at - 8 : 0);
  return "from offset " + std::to_string(at) + " (line " +
         std::to_string(line) + ", sizes " + std::to_string(got.size()) +
         " and " + std::to_string(want.size()) + "): \"" +
         Escaped(got.substr(from, 60)) + "\", expected \"" +
         Escaped(want.substr(from, 60)) + "\"";
}

std::string Differences(const Files& left, const Files& expected) {
  std::string text;
  for (const auto& [path, bytes] : expected) {
    auto found = left.find(path);
    if (found == left.end()) {
      text += "\n    " + path + ": missing";
    } else if (found->second != bytes) {
      text += "\n    " + path + ": " + Difference(found->second, bytes);
    }
  }
  return text;
}

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}
std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

class DropKindTest : public E2eTest,
                     public testing::WithParamInterface<KindCase> {};

// The caller sees the line opened, the title and the menu, leaves with "2"
// and gets the goodbye; the door exits 0 and leaves the BBS's files as the
// kind's write-back makes them, and nothing else.
TEST_P(DropKindTest, VisitLeavesTheBbsFilesWrittenBack) {
  const KindCase& c = GetParam();
  DoorRun run;
  std::vector<std::string> art = run.CopyArt();
  std::filesystem::create_directory(run.Path(kMainDir));
  const Call call{run.Path(""), DayMinute(MinuteOfDay() - kMinutesBeforeDoor)};
  const Files given = c.files(call, nullptr);
  for (const auto& [path, bytes] : given) run.WriteFile(path, bytes);
  std::vector<std::string> config = {run.Path(Node(c.drop_name)), kBbsName,
                                     "Mara", "Quillfeather"};
  if (c.config_port != nullptr) {
    config.push_back(c.config_port);
    config.push_back(c.config_node);
  }
  run.WriteConfig(config);

  int first_minute = MinuteOfDay();
  ASSERT_TRUE(run.Start());
  const std::string opened =
      std::string(c.ansi_known ? CLEAR_BLACK : "\f") + DETECTION;
  ASSERT_TRUE(run.ReadUntil(opened, kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kTitle), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(ScreenSent(run, kMenu), kScreenWait));
  run.Send("2");
  ASSERT_TRUE(run.ReadUntil(MenuKeyEcho('2'), kScreenWait));
  ASSERT_TRUE(run.ReadUntil(CLEAR_BLACK + AnsiGoodbye(), kScreenWait));
  EXPECT_EQ(run.WaitExit(kExitWait), 0);
  int last_minute = MinuteOfDay();

  EXPECT_EQ(
      Escaped(run.Received()),
      Escaped(opened + ScreenSent(run, kTitle) + ScreenSent(run, kMenu) +
              MenuKeyAt(run) + MenuKeyEcho('2') + CLEAR_BLACK + AnsiGoodbye()));

  // Every reading of the door's clock the run allows.
  std::set<Files> candidates;
  int span = DayMinute(last_minute - first_minute);
  for (int start = 0; start <= span; ++start) {
    for (int last = start; last <= span; ++last) {
      for (int write = last; write <= span; ++write) {
        Moments m{DayMinute(first_minute + start),
                  DayMinute(first_minute + last),
                  DayMinute(first_minute + write)};
        candidates.insert(c.files(call, &m));
      }
    }
  }
  Files left;
  for (const auto& [path, bytes] : given) {
    if (run.HasFile(path)) left[path] = run.ReadFile(path);
  }
  std::string report;
  for (const Files& candidate : candidates) {
    report += "\n  against one candidate:" + Differences(left, candidate);
  }
  EXPECT_EQ(candidates.count(left), 1u)
      << "the files left match none of the " << candidates.size()
      << " candidates" << report;

  std::map<std::string, std::vector<std::string>> expected_dirs = {
      {kNodeDir, {}}, {kMainDir, {}}};
  for (const auto& [path, bytes] : given) {
    expected_dirs[DirectoryOf(path)].push_back(NameOf(path));
  }
  for (auto& [dir, names] : expected_dirs) {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(run.ListDir(dir), names) << dir;
  }
  std::vector<std::string> door_files = art;
  door_files.push_back("QORVAN.DAT");
  door_files.push_back(kConfigName);
  std::sort(door_files.begin(), door_files.end());
  EXPECT_EQ(run.ListDir(kDoorDir), door_files);
  const std::string error_log = std::string(kDoorDir) + "/VLMRCH.ERR";
  if (run.HasFile(error_log)) {
    ADD_FAILURE() << "VLMRCH.ERR: " << Escaped(run.ReadFile(error_log));
  }
  EXPECT_EQ(run.ReadFile(std::string(kDoorDir) + "/QORVAN.DAT"), "");
}

const KindCase kKindCases[] = {
    {"PcboardSys", "PCBOARD.SYS", nullptr, nullptr, false, PcboardSysFiles},
    {"UsersSys", "USERS.SYS", nullptr, nullptr, false, UsersSysFiles},
    {"DorinfoDef", "DORINFO1.DEF", nullptr, nullptr, false, DorinfoFiles},
    {"CallInfoBbs", "CALLINFO.BBS", nullptr, nullptr, false, CallInfoFiles},
    {"SfDoorsDat", "SFDOORS.DAT", nullptr, nullptr, true, SfDoorsFiles},
    {"UserInfoDat", "USERINFO.DAT", nullptr, nullptr, false, UserInfoFiles},
    {"GtUserBbs", "GTUSER.BBS", "1", "1", false, GtUserFiles},
    {"TriBbsSys", "TRIBBS.SYS", nullptr, nullptr, false, TriBbsFiles},
    {"ChainTxt", "CHAIN.TXT", nullptr, nullptr, false, ChainTxtFiles},
};

INSTANTIATE_TEST_SUITE_P(DropKind, DropKindTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace e2e
