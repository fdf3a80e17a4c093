#include "dropfiles/dispatch.h"

#include "dropfiles/readers.h"
#include "base/time_and_files.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/display.h"

namespace {

constexpr int16_t kConfigLocation = 10;

const char kUserInfoName[] = "USERINFO.DAT";

// The DOOR.SYS beside a USERINFO.DAT.
std::string DoorSysBeside(const std::string& userinfo_path) {
  return userinfo_path.substr(0, userinfo_path.size() - 12) + "DOOR.SYS";
}

[[noreturn]] void ConfigurationError() {
  platform::TheSystem().LogLine(
      "quorvane: the drop file " + Session.DropPath +
          " (line 1 of the configuration file) is of no known kind",
      platform::System::kLineNotKnown);
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Print(
      "\r\n"
      "Configuration error!  You must specify the path to one of the "
      "following:\r\n"
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
      "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS,\r\n"
      "DOOR32.SYS or BBSDEV.DRP\r\n");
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
  Doing doing("read the drop file " + path);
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
    {
      Doing beside("read the drop file " + Session.DropPath);
      ReadDoorSys();
    }
    Session.DropPath = Session.SavedDropPath;
    ReadUserInfo();
  } else if (EndsWith(path, "GTUSER.BBS")) {
    ReadPortAndNode(config, next_line);
    ReadGtUser();
  } else if (EndsWith(path, "TRIBBS.SYS")) {
    ReadTriBbs();
  } else if (EndsWith(path, "DOOR32.SYS")) {
    ReadDoor32Sys();
  } else if (EndsWith(path, "BBSDEV.DRP")) {
    ReadBbsdevDrp();
  } else {
    ConfigurationError();
  }
}

void WriteDropFile() {
  Doing doing("write the drop file " + Session.DropPath);
  switch (Session.DropKind) {
    case kPcboardSysKind: WritePcboardSys(); return;
    case kUsersSysKind: WriteUsersSys(); return;
    case kDoorSysKind: WriteDoorSys(); return;
    case kCallInfoKind: WriteCallInfo(); return;
    case kChainTxtKind:
    case kGtUserKind:
    case kDoor32SysKind:
    case kBbsdevDrpKind: return;
    case kDorinfoKind: WriteDorinfo(); return;
    case kSfDoorsKind: WriteSfDoors(); return;
    case kUserInfoKind:
      Session.SavedDropPath = Session.DropPath;
      Session.DropPath = DoorSysBeside(Session.DropPath);
      {
        Doing beside("write the drop file " + Session.DropPath);
        WriteDoorSys();
      }
      Session.DropPath = Session.SavedDropPath;
      return;
    case kTriBbsKind: WriteTriBbs(); return;
    default: break;
  }
  ShowErrorBanner("#");
  platform::TheScreen().Print("Error writing System File!!");
  Delay(4);
}
