#ifndef QUORVANE_BASE_SESSION_RECORD_H_
#define QUORVANE_BASE_SESSION_RECORD_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The drop-file kinds, as DropKind holds them. The two PCBOARD.SYS kinds
// also change the sysop help line, the status line and a sysop key.
enum DropKindCode : int16_t {
  kPcboardSysKind = 1,
  kUsersSysKind = 2,
  kDoorSysKind = 3,
  kCallInfoKind = 4,
  kChainTxtKind = 5,
  kDorinfoKind = 6,
  kSfDoorsKind = 7,
  kUserInfoKind = 8,
  kGtUserKind = 9,
  kTriBbsKind = 10,
  kDoor32SysKind = 11,
  kBbsdevDrpKind = 12,
};

// PCBOARD.SYS or USERS.SYS: the kinds that carry the BBS's sysop flag.
inline bool IsPcboardKind(int kind) {
  return kind == kPcboardSysKind || kind == kUsersSysKind;
}

// What the door knows about the caller, the BBS, the connection and the
// running session. There is one instance, `Session`, zeroed at program
// start; start-up and one drop-file reader fill it, every routine reads it,
// and the writer of the same drop-file kind writes it back.
//
// Widths are the door's own: int is 16 bits, long 32 bits, text 8-bit
// characters of code page 437. Flags hold -1/0 (ScreenOn, AnsiOn, ColorOn,
// PrinterOn, PageBell, CallerAlarm) or 1/0 (LocalMode, NoNewline, HelpShown,
// ChatActive, RawText) as noted.
struct SessionRecord {
  // Configuration and dispatch.
  std::string DropPath, SavedDropPath;
  int16_t DropKind = 0;  // 0 until a reader runs, then a DropKindCode
  std::string BbsName, SysopFirstName, SysopLastName, SysopName;
  std::string DoorName;
  int16_t IrqNumber = 0;

  // Caller identity.
  std::string UserName, FirstName, LastName, Alias, City, HomePhone, DataPhone;
  std::string Password;  // carried back to the drop file only; never shown
  std::string BirthDate;
  int16_t UserRecord = 0;
  int32_t SecurityLevel = 0;
  int16_t TimesOn = 0;
  std::string LastCallDate, ExpertMode, Protocol;
  int16_t PageLength = 0;
  int32_t Uploads = 0, Downloads = 0, UploadK = 0, DownloadK = 0;
  std::string Comment, ExpireDate, LastScanDate;

  // Connection.
  std::string ConnectBaud, LockedBaud;
  int16_t ComPort = 0, NodeNumber = 0;
  int16_t LocalMode = 0;       // 1 = local session
  int16_t ErrorCorrected = 0;  // 1 or -1 as the reader stores it
  std::string PortText, BaudText;
  int16_t DataBits = 0;

  // Terminal and toggles.
  int16_t ScreenOn = 0, AnsiOn = 0, ColorOn = 0;
  std::string GraphicsText;
  int16_t PrinterOn = 0, PageBell = 0, CallerAlarm = 0;
  std::string PcbSysopFlag;

  // Time, in minutes unless noted.
  int16_t MinutesLeft = 0;
  std::string LoginTime;
  int16_t LoginMinute = 0, StartMinute = 0, MinutesUsed = 0, MinutesInDoor = 0;
  int16_t TimeAdjust = 0, MinutesLeftNow = 0;
  int32_t ByteLimit = 0;
  int16_t TimeAllowed = 0, ElapsedMinutes = 0;

  std::string Crlf;

  // Carried fields: read from the drop file and written back unchanged.
  std::string Conferences, Conference;
  int32_t DailyK = 0, DailyKLimit = 0, FilesToday = 0;
  int16_t DailyFileLimit = 0, DefaultColor = 0, TimeCredits = 0,
          DoorsOpened = 0, MessagesLeft = 0;
  std::string EventTime, LastCallTime, MainDir, GenDir, DoorSysopName,
      AnsiNgFlag, RecordLockingText, SecondsLeftText;
  std::string BaudLine, DropBbsName, DorinfoSysopFirst, DorinfoSysopLast,
      DorinfoLine13;
  std::string CallInfo10, CallInfo11, CallInfo18, CallInfo24, CallInfo32,
      CallInfo34, CallInfo36, DataBitsText, LocalRemoteText, ModemType;
  int32_t CallInfo16 = 0;
  std::string SfGraphicsText, SfLine9, SfLine17, SfLine18, SfLine19, SfLine20,
      SfLine22, SfLine23;
  int32_t SfLine8 = 0, SfLine25 = 0, LogonSeconds = 0, SfLogonSeconds = 0;
  std::string TriLine15;
  std::string NodeChatByte, PcbLastRead;
  std::array<uint8_t, 258> UsersSysRecord{};
  std::array<uint8_t, 128> PcbSysRecord{};

  // Shared fields of the output writer, line input, sysop keys, status line
  // and time watch, kept in the same block.
  int16_t RawText = 0, CursorRow = 0, CursorCol = 0;
  std::string InputLine;
  int16_t NoNewline = 0;
  int32_t LastKeyTime = 0;
  // Set when line input ended by its wait limit: the next line input keeps
  // the idle clock running from LastKeyTime instead of restarting it.
  bool IdleCarried = false;
  int16_t ChatActive = 0, HelpShown = 0;
  int16_t NowMinute = 0;
  int16_t KeyTimeout = 0;
  std::string DoorVersion;

  // What a drop file's reader took from each field, in words, for the
  // set-up check ("2 (communications type) stdio: the caller's line is
  // standard input and output"); only readers of the newer kinds fill it.
  std::vector<std::string> DropFileNotes;
  // Whether this run opened the caller's line (so the end releases it).
  bool PortOpened = false;
  // The caller's character set (terminal/charset.h): read from
  // VELMARCH_CHARSET when the line first opens; auto until the probe after
  // the ANSI detection decides.
  int16_t CallerCharset = 0;
  // Whether the carrier-loss event is armed: CarrierLost receives it.
  bool CarrierWatch = false;
  // Set once the session end or the error report has begun: carrier-loss
  // events are no longer acted on.
  bool Ending = false;
  // Set once the keyboard time-out or the time limit has fired, before its
  // message goes out: from then on a send the caller's line holds gets the
  // goodbye's bounded wait, as once the session end has begun.
  bool EndAnnounced = false;
  // When goodbye texts held by the caller's line are given up (steady
  // clock seconds); below 0 until the first of them is held.
  double GoodbyeHoldEnds = -1;
};

extern SessionRecord Session;

// Back to the zero state of program start (tests run many sessions).
void ResetSession();

#endif  // QUORVANE_BASE_SESSION_RECORD_H_
