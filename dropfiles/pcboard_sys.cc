// PCBOARD.SYS (kind 1) and USERS.SYS with the PCBOARD.SYS beside it
// (kind 2). Both read the binary PCBOARD.SYS record, PCBOARD.DAT for the
// path of the BBS's user file, and the caller's record in that user file;
// kind 2 also reads the USERS.SYS record. The records are kept as read and
// written back with only the door's own fields changed; the user file is
// never written.

#include <array>
#include <cstdint>
#include <string>

#include "dropfiles/line_file.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/readers.h"
#include "base/failure.h"
#include "base/time_and_files.h"
#include "base/session_record.h"
#include "base/text.h"
#include "platform/platform.h"

namespace {

namespace sys = pcb_layout::sys;
namespace dat = pcb_layout::dat;
namespace user = pcb_layout::user;
namespace users = pcb_layout::users;
using pcb_layout::Field;


// Kind 1: reading PCBOARD.SYS, PCBOARD.DAT, the user file; writing.
constexpr int16_t kPcbSysLocation = 50, kPcbDatLocation = 60,
                  kUserFileLocation = 70, kPcbWriteLocation = 9921;
// Kind 2: reading PCBOARD.SYS, PCBOARD.DAT, the user file, USERS.SYS;
// writing PCBOARD.SYS, USERS.SYS.
constexpr int16_t kUsersPcbSysLocation = 80, kUsersPcbDatLocation = 90,
                  kUsersUserFileLocation = 100, kUsersSysLocation = 110,
                  kUsersPcbWriteLocation = 180, kUsersWriteLocation = 9930;

constexpr char kUsersSysName[] = "USERS.SYS";
constexpr char kPcboardSysName[] = "PCBOARD.SYS";
constexpr char kDatExtension[] = "DAT";

// The user file's path as the last ReadPcboardDat found it.
std::string g_user_file;

// Runs one stage of a reader or writer with its location in force, library
// failures included.
template <typename F>
void RunStage(int16_t location, F&& body) {
  Trap trap(location);
  Trapped(body);
}

std::string WithoutTail(const std::string& s, size_t n) {
  return LeftPart(s, s.size() >= n ? s.size() - n : 0);
}

// Kind 2: the PCBOARD.SYS in the directory of USERS.SYS.
std::string PcboardSysBesideUsersSys() {
  return WithoutTail(Session.DropPath, sizeof kUsersSysName - 1) +
         kPcboardSysName;
}

// Record `number` of a file of `width`-byte records. Records count from 1
// (a lower number is a bad record number); a record the file does not hold
// in full is input past the end.
std::string ReadRecord(const std::string& path, int number, int width) {
  Doing doing("read record " + Decimal(number) + " of " + path);
  if (number < 1) Fail(63);
  std::string record;
  FailOnErrno(platform::TheFiles().ReadAt(
      path, static_cast<int64_t>(number - 1) * width, width, &record));
  if (static_cast<int>(record.size()) < width) Fail(62);
  return record;
}

template <size_t N>
void Keep(const std::string& record, std::array<uint8_t, N>* kept) {
  for (size_t i = 0; i < N; ++i) (*kept)[i] = static_cast<uint8_t>(record[i]);
}

void WriteRecord(const std::string& path, const uint8_t* record, int width) {
  Doing doing("write " + path);
  FailOnErrno(platform::TheFiles().WriteInPlace(
      path, 0, std::string(reinterpret_cast<const char*>(record), width)));
}

// Field readers over a record as read.

std::string TextAt(const std::string& record, Field f) {
  return record.substr(f.offset, f.width);
}
std::string TrimmedAt(const std::string& record, Field f) {
  return TrimBlanks(TextAt(record, f));
}
// NULs count as blanks.
std::string CleanedAt(const std::string& record, Field f) {
  std::string text = TextAt(record, f);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return TrimBlanks(text);
}
int16_t Int16At(const std::string& record, Field f) {
  uint16_t low = static_cast<uint8_t>(record[f.offset]);
  uint16_t high = static_cast<uint8_t>(record[f.offset + 1]);
  return static_cast<int16_t>(low | high << 8);
}
uint8_t CodeAt(const std::string& record, Field f) {
  return static_cast<uint8_t>(record[f.offset]);
}
bool FlagTextAt(const std::string& record, Field f) {
  return TextAt(record, f) == pcb_layout::kFlagTrue;
}

// Field writers into a kept record.

// Left-aligned, padded with blanks, cut to the width.
void PutText(uint8_t* record, Field f, const std::string& value) {
  for (int i = 0; i < f.width; ++i) {
    record[f.offset + i] = static_cast<uint8_t>(
        i < static_cast<int>(value.size()) ? value[i] : ' ');
  }
}
void PutInt16(uint8_t* record, Field f, int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  record[f.offset] = static_cast<uint8_t>(bits & 0xff);
  record[f.offset + 1] = static_cast<uint8_t>(bits >> 8);
}
void PutFlagText(uint8_t* record, Field f, int16_t flag) {
  PutText(record, f,
          flag != 0 ? pcb_layout::kFlagTrue : pcb_layout::kFlagFalse);
}
int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
}

// The PCBOARD.SYS fields both kinds take, then those only kind 1 takes.
// An empty connect speed ends the door at once, before anything else is
// taken.
void TakePcboardSys(const std::string& record, int16_t kind) {
  Session.ConnectBaud = UpperCase(TrimmedAt(record, sys::kConnectBaud));
  Session.LockedBaud = TrimmedAt(record, sys::kLockedBaud);
  if (Session.ConnectBaud.empty()) throw ProgramEnd{};
  Keep(record, &Session.PcbSysRecord);

  Session.ScreenOn = FlagTextAt(record, sys::kDisplay) ? -1 : 0;
  Session.PrinterOn = FlagTextAt(record, sys::kPrinter) ? -1 : 0;
  Session.PageBell = FlagTextAt(record, sys::kPageBell) ? -1 : 0;
  Session.CallerAlarm = FlagTextAt(record, sys::kCallerAlarm) ? -1 : 0;
  Session.PcbSysopFlag = TrimmedAt(record, sys::kSysopFlag);
  Session.ErrorCorrected = FlagTextAt(record, sys::kErrorCorrected) ? 1 : 0;
  bool ansi = TextAt(record, sys::kGraphics) == "Y";
  Session.GraphicsText = ansi ? "Y" : "N";
  Session.ColorOn = ansi ? -1 : 0;
  Session.NodeChatByte = TextAt(record, sys::kNodeChat);
  Session.UserRecord = Int16At(record, sys::kUserRecord);
  Session.FirstName = TrimmedAt(record, sys::kFirstName);
  Session.Password = TrimmedAt(record, sys::kPassword);
  Session.LoginMinute = Int16At(record, sys::kLoginMinute);
  Session.LoginTime = TextAt(record, sys::kLoginTime);
  Session.TimeAllowed = Int16At(record, sys::kTimeAllowed);
  Session.ByteLimit =
      static_cast<int32_t>(Int16At(record, sys::kKBytesAllowed)) * 1024;
  Session.Conference = TextAt(record, sys::kConference);
  Session.MinutesLeft = Int16At(record, sys::kMinutesLeft);
  Session.NodeNumber = CodeAt(record, sys::kNodeNumber);
  Session.ComPort = IntValue(TextAt(record, sys::kComPort));
  // Kind 2 takes the name from USERS.SYS and leaves the minutes used to the
  // status line.
  if (kind != kPcboardSysKind) return;
  Session.MinutesUsed = Int16At(record, sys::kMinutesUsed);
  Session.PcbLastRead = TextAt(record, sys::kLastRead);
  Session.UserName = TrimmedAt(record, sys::kUserName);
}

// yymmdd as mm-dd-yy.
std::string UserFileDate(const std::string& record, Field f) {
  std::string yymmdd = TrimmedAt(record, f);
  return MidPart(yymmdd, 3, 2) + "-" + MidPart(yymmdd, 5, 2) + "-" +
         MidPart(yymmdd, 1, 2);
}

// The caller's record of the user file: the three dates for both kinds,
// every field for kind 1.
void TakeUserFile(const std::string& record, int16_t kind) {
  Session.LastCallDate = UserFileDate(record, user::kLastCallDate);
  Session.LastScanDate = TextAt(record, user::kLastScanDate);
  Session.ExpireDate = TextAt(record, user::kExpireDate);
  if (kind != kPcboardSysKind) return;
  Session.City = TrimmedAt(record, user::kCity);
  Session.DataPhone = TrimmedAt(record, user::kDataPhone);
  Session.HomePhone = TrimmedAt(record, user::kHomePhone);
  Session.ExpertMode = TextAt(record, user::kExpertMode);
  Session.Protocol = TextAt(record, user::kProtocol);
  Session.SecurityLevel = CodeAt(record, user::kSecurityLevel);
  Session.TimesOn = Int16At(record, user::kTimesOn);
  Session.PageLength = CodeAt(record, user::kPageLength);
  Session.Uploads = Int16At(record, user::kUploads);
  Session.Downloads = Int16At(record, user::kDownloads);
  Session.Comment = TrimmedAt(record, user::kComment);
  Session.ElapsedMinutes = Int16At(record, user::kElapsedMinutes);
}

void ReadUserFile(int16_t kind) {
  std::string record =
      ReadRecord(g_user_file, Session.UserRecord, user::kRecordWidth);
  TakeUserFile(record, kind);
}

void TakeUsersSys(const std::string& record) {
  Keep(record, &Session.UsersSysRecord);
  Session.UserName = CleanedAt(record, users::kUserName);
  Session.City = CleanedAt(record, users::kCity);
  Session.Password = CleanedAt(record, users::kPassword);
  Session.DataPhone = TrimmedAt(record, users::kDataPhone);
  Session.HomePhone = TrimmedAt(record, users::kHomePhone);
  Session.ExpertMode = CodeAt(record, users::kExpertMode) == 1 ? "Y" : "N";
  Session.Protocol = TextAt(record, users::kProtocol);
  Session.SecurityLevel = Int16At(record, users::kSecurityLevel);
  Session.TimesOn = Int16At(record, users::kTimesOn);
  Session.PageLength = CodeAt(record, users::kPageLength);
  Session.Uploads = Int16At(record, users::kUploads);
  Session.Downloads = Int16At(record, users::kDownloads);
  Session.Comment = CleanedAt(record, users::kComment);
  Session.ElapsedMinutes = Int16At(record, users::kElapsedMinutes);
}

// Kind 2 with a PCBOARD.SYS that holds no whole record: the message on the
// local screen, a pause, and the end of the door.
[[noreturn]] void EndForShortPcboardSys() {
  platform::Screen& screen = platform::TheScreen();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.Print("Error reading PCBOARD.SYS");
  Delay(4);
  throw ProgramEnd{};
}

// The fields every PCBOARD.SYS write-back changes in the kept record;
// offset 80 only for kind 1.
void StorePcboardSys(int16_t kind) {
  uint8_t* record = Session.PcbSysRecord.data();
  PutFlagText(record, sys::kDisplay, Session.ScreenOn);
  PutFlagText(record, sys::kPrinter, Session.PrinterOn);
  PutFlagText(record, sys::kPageBell, Session.PageBell);
  PutFlagText(record, sys::kCallerAlarm, Session.CallerAlarm);
  PutText(record, sys::kSysopFlag, Session.PcbSysopFlag);
  PutText(record, sys::kGraphics, Session.GraphicsText);
  PutText(record, sys::kNodeChat, Session.NodeChatByte);
  PutInt16(record, sys::kMinutesUsed, Session.MinutesUsed);
  PutInt16(record, sys::kKBytesAllowed, ToInt16(Session.ByteLimit / 1024));
  if (kind == kPcboardSysKind) {
    PutText(record, sys::kLastRead, TrimBlanks(Session.PcbLastRead));
  }
  PutInt16(record, sys::kMinutesLeft, Session.MinutesLeftNow);
}

}  // namespace

void ReadPcboardSys() {
  RunLineReader(kPcboardSysKind, kPcbSysLocation, [] {
    std::string record = ReadRecord(Session.DropPath, 1, sys::kRecordWidth);
    TakePcboardSys(record, kPcboardSysKind);
  });
  ReadPcboardDat();
  RunStage(kUserFileLocation, [] { ReadUserFile(kPcboardSysKind); });
}

void ReadUsersSys() {
  Session.DropKind = kUsersSysKind;
  RunStage(kUsersPcbSysLocation, [] {
    std::string path = PcboardSysBesideUsersSys();
    int64_t size = 0;
    Doing doing("read " + path);
    FailOnErrno(platform::TheFiles().Size(path, &size));
    if (size < sys::kRecordWidth) EndForShortPcboardSys();
    TakePcboardSys(ReadRecord(path, 1, sys::kRecordWidth), kUsersSysKind);
  });
  ReadPcboardDat();
  RunStage(kUsersUserFileLocation, [] { ReadUserFile(kUsersSysKind); });
  RunStage(kUsersSysLocation, [] {
    TakeUsersSys(ReadRecord(Session.DropPath, 1, users::kRecordWidth));
  });
}

// For the reader of Session.DropKind (1 or 2): PCBOARD.DAT is the file that
// PCBDAT names, else the one beside the PCBOARD.SYS that was read. Leaves the
// user file's path for the reader.
void ReadPcboardDat() {
  bool pcboard_kind = Session.DropKind == kPcboardSysKind;
  RunStage(pcboard_kind ? kPcbDatLocation : kUsersPcbDatLocation, [&] {
    std::string path = platform::TheSystem().GetEnv("PCBDAT");
    if (path.empty()) {
      std::string pcboard_sys = pcboard_kind ? TrimBlanks(Session.DropPath)
                                             : PcboardSysBesideUsersSys();
      path = WithoutTail(pcboard_sys, sizeof kDatExtension - 1) + kDatExtension;
    }
    Doing doing("read " + path);
    LineTable lines = ReadLineFile(
        path, pcboard_kind ? dat::kLinesPcboardSys : dat::kLinesUsersSys,
        AtEnd::kFail, Blanks::kTrim);
    g_user_file = lines[dat::kUserFileLine];
  });
}

void WritePcboardSys() {
  RunStage(kPcbWriteLocation, [] {
    StorePcboardSys(kPcboardSysKind);
    WriteRecord(Session.DropPath, Session.PcbSysRecord.data(),
                sys::kRecordWidth);
  });
}

void WriteUsersSys() {
  RunStage(kUsersPcbWriteLocation, [] {
    StorePcboardSys(kUsersSysKind);
    WriteRecord(PcboardSysBesideUsersSys(), Session.PcbSysRecord.data(),
                sys::kRecordWidth);
  });
  RunStage(kUsersWriteLocation, [] {
    uint8_t* record = Session.UsersSysRecord.data();
    record[users::kWrittenFlag.offset] = users::kWrittenFlagValue;
    PutText(record, users::kWriteTime, ClockHhMm() + " ");
    PutText(record, users::kProtocol, Session.Protocol);
    PutInt16(record, users::kSecurityLevel, Low16(Session.SecurityLevel));
    record[users::kPageLength.offset] =
        static_cast<uint8_t>(Session.PageLength);
    PutInt16(record, users::kUploads, Low16(Session.Uploads));
    PutInt16(record, users::kDownloads, Low16(Session.Downloads));
    PutInt16(record, users::kElapsedMinutes,
             ToInt16(static_cast<double>(Session.ElapsedMinutes) +
                     Session.TimeAdjust));
    WriteRecord(Session.DropPath, record, users::kRecordWidth);
  });
}
