#include "dropfiles/dispatch.h"

#include "dropfiles/readers.h"
#include "base/time_and_files.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/display.h"

namespace {

constexpr int16_t kConfigLocation = 10;

// Kind codes, as DropKind holds them.
enum Kind : int16_t {
  kPcboardSys = 1, kUsersSys = 2, kDoorSys = 3, kCallInfo = 4, kChainTxt = 5,
  kDorinfo = 6, kSfDoors = 7, kUserInfo = 8, kGtUser = 9, kTriBbs = 10,
  kDoor32Sys = 11,
};

const char kUserInfoName[] = "USERINFO.DAT";

// The DOOR.SYS beside a USERINFO.DAT.
std::string DoorSysBeside(const std::string& userinfo_path) {
  return userinfo_path.substr(0, userinfo_path.size() - 12) + "DOOR.SYS";
}

[[noreturn]] void ConfigurationError() {
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Print(
      "\r\n"
      "Configuration error!  You must specify the path to one of the "
      "following:\r\n"
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
      "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS\r\n");
  Delay(2);
  throw ProgramEnd{};
}

void ReadPortAndNode(const LineTable& config, int next_line) {
  Trap trap(kConfigLocation);
  Trapped([&] {
    if (config.count() >= next_line) {
      Session.ComPort = IntValue(config[next_line]);
      if (config.count() >= next_line + 1) {
        Session.NodeNumber = IntValue(config[next_line + 1]);
      }
    }
  });
  if (Session.ComPort < 1) Session.ComPort = 1;
  if (Session.NodeNumber < 1) Session.NodeNumber = 1;
}

}  // namespace

void SelectDropReader(const LineTable& config, int next_line) {
  const std::string& path = Session.DropPath;
  if (EndsWith(path, "PCBOARD.SYS")) {
    ReadPcboardSys();
  } else if (EndsWith(path, "USERS.SYS")) {
    ReadUsersSys();
  } else if (EndsWith(path, "DOOR.SYS")) {
    ReadDoorSys();
  } else if (EndsWith(path, "CALLINFO.BBS")) {
    ReadCallInfo();
  } else if (EndsWith(path, "CHAIN.TXT")) {
    ReadChainTxt();
  } else if (Contains(RightPart(path, 12), "DORINFO")) {
    ReadDorinfo();
  } else if (EndsWith(path, "SFDOORS.DAT")) {
    ReadSfDoors();
  } else if (EndsWith(path, kUserInfoName)) {
    Session.SavedDropPath = Session.DropPath;
    Session.DropPath = DoorSysBeside(Session.DropPath);
    ReadDoorSys();
    Session.DropPath = Session.SavedDropPath;
    ReadUserInfo();
  } else if (EndsWith(path, "GTUSER.BBS")) {
    ReadPortAndNode(config, next_line);
    ReadGtUser();
  } else if (EndsWith(path, "TRIBBS.SYS")) {
    ReadTriBbs();
  } else if (EndsWith(path, "DOOR32.SYS")) {
    ReadDoor32Sys();
  } else {
    ConfigurationError();
  }
}

void WriteDropFile() {
  switch (Session.DropKind) {
    case kPcboardSys: WritePcboardSys(); return;
    case kUsersSys: WriteUsersSys(); return;
    case kDoorSys: WriteDoorSys(); return;
    case kCallInfo: WriteCallInfo(); return;
    case kChainTxt:
    case kGtUser:
    case kDoor32Sys: return;
    case kDorinfo: WriteDorinfo(); return;
    case kSfDoors: WriteSfDoors(); return;
    case kUserInfo:
      Session.SavedDropPath = Session.DropPath;
      Session.DropPath = DoorSysBeside(Session.DropPath);
      WriteDoorSys();
      Session.DropPath = Session.SavedDropPath;
      return;
    case kTriBbs: WriteTriBbs(); return;
    default: break;
  }
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Clear();
  VideoWrite("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  screen.Locate(20, 20);
  screen.Print("Error writing System File!!");
  Delay(4);
}
