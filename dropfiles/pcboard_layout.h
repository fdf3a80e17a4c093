#ifndef QUORVANE_DROPFILES_PCBOARD_LAYOUT_H_
#define QUORVANE_DROPFILES_PCBOARD_LAYOUT_H_

// Where the BBS keeps each value in its binary files: PCBOARD.SYS, the
// caller's record of the BBS's user file, and USERS.SYS, plus the line of
// PCBOARD.DAT that names the user file. The reader and the writer of the two
// PCBOARD.SYS kinds both work from these.
//
// Offsets are 0-based within a record. Integers are 16 bits, little-endian,
// two's complement unless their width says otherwise; text fields are padded
// with blanks; a "code" is a byte taken as a number 0-255.

namespace pcb_layout {

struct Field {
  int offset;
  int width;
};

// PCBOARD.SYS, one record (record 1). Bytes not named here are written back
// as they were read.
namespace sys {
constexpr int kRecordWidth = 128;
constexpr Field kDisplay{0, 2};         // flag text: "-1" true, " 0" false
constexpr Field kPrinter{2, 2};         // flag text
constexpr Field kPageBell{4, 2};        // flag text
constexpr Field kCallerAlarm{6, 2};     // flag text
constexpr Field kSysopFlag{8, 1};       // toggled by the sysop's keys
constexpr Field kErrorCorrected{9, 2};  // flag text
constexpr Field kGraphics{11, 1};       // "Y" for ANSI
constexpr Field kNodeChat{12, 1};       // a status character
constexpr Field kLockedBaud{13, 5};     // port (DTE) speed
constexpr Field kConnectBaud{18, 5};  // "local" in any case for a local caller
constexpr Field kUserRecord{23, 2};   // integer
constexpr Field kFirstName{25, 15};
constexpr Field kPassword{40, 12};
constexpr Field kLoginMinute{52, 2};    // integer, minutes since midnight
constexpr Field kMinutesUsed{54, 2};    // integer
constexpr Field kLoginTime{56, 5};      // HH:MM
constexpr Field kTimeAllowed{61, 2};    // integer
constexpr Field kKBytesAllowed{63, 2};  // integer
constexpr Field kConference{65, 1};
constexpr Field kLastRead{80, 4};
constexpr Field kUserName{84, 25};
constexpr Field kMinutesLeft{109, 2};  // integer
constexpr Field kNodeNumber{111, 1};   // code
constexpr Field kComPort{125, 1};      // digit "0" to "4"
}  // namespace sys

// Flag texts of PCBOARD.SYS.
constexpr char kFlagTrue[] = "-1";
constexpr char kFlagFalse[] = " 0";

// PCBOARD.DAT, a text file of one value a line: the line that holds the
// user file's path, and how many lines each kind reads (all must be there).
namespace dat {
constexpr int kUserFileLine = 29;
constexpr int kLinesPcboardSys = 119;
constexpr int kLinesUsersSys = 90;
}  // namespace dat

// The BBS's user file: fixed records, the caller's one numbered by the
// PCBOARD.SYS user record number (from 1).
namespace user {
constexpr int kRecordWidth = 400;
constexpr Field kCity{25, 24};
constexpr Field kDataPhone{61, 13};
constexpr Field kHomePhone{74, 13};
constexpr Field kLastCallDate{87, 6};  // yymmdd
constexpr Field kExpertMode{98, 1};
constexpr Field kProtocol{99, 1};
constexpr Field kLastScanDate{101, 6};
constexpr Field kSecurityLevel{107, 1};  // code
constexpr Field kTimesOn{108, 2};        // integer
constexpr Field kPageLength{110, 1};     // code
constexpr Field kUploads{111, 2};        // integer
constexpr Field kDownloads{113, 2};      // integer
constexpr Field kComment{123, 30};
constexpr Field kElapsedMinutes{183, 2};  // integer
constexpr Field kExpireDate{185, 6};
}  // namespace user

// USERS.SYS, one record (record 1). Bytes not named here are written back
// as they were read.
namespace users {
constexpr int kRecordWidth = 258;
constexpr Field kWrittenFlag{39, 1};  // the byte 1 once the door has run
constexpr char kWrittenFlagValue = 1;
constexpr Field kUserName{40, 26};
constexpr Field kCity{66, 25};
constexpr Field kPassword{91, 13};
constexpr Field kDataPhone{104, 14};
constexpr Field kHomePhone{118, 14};
constexpr Field kWriteTime{134, 6};   // "hh:mm" and a blank
constexpr Field kExpertMode{140, 1};  // code 1 for expert
constexpr Field kProtocol{141, 1};
constexpr Field kSecurityLevel{145, 2};  // integer
constexpr Field kTimesOn{147, 2};        // integer
constexpr Field kPageLength{149, 1};     // code
constexpr Field kUploads{150, 2};        // integer
constexpr Field kDownloads{152, 2};      // integer
constexpr Field kComment{158, 31};
constexpr Field kElapsedMinutes{220, 2};  // integer
}  // namespace users

}  // namespace pcb_layout

#endif  // QUORVANE_DROPFILES_PCBOARD_LAYOUT_H_
