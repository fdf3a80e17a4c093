#ifndef QUORVANE_DROPFILES_READERS_H_
#define QUORVANE_DROPFILES_READERS_H_

// The reader and writer of each drop-file kind. A reader fills Session from
// the file named by Session.DropPath and sets Session.DropKind; a writer
// writes Session back to it. Any failure becomes a failure report with the
// stage's location number. Each kind lives in its own file.

void ReadPcboardSys();   // kind 1, pcboard_sys.cc
void WritePcboardSys();
void ReadUsersSys();     // kind 2, pcboard_sys.cc
void WriteUsersSys();
void ReadPcboardDat();   // PCBOARD.DAT for kinds 1 and 2
void ReadDoorSys();      // kind 3, door_sys.cc
void WriteDoorSys();
void ReadCallInfo();     // kind 4, callinfo.cc
void WriteCallInfo();
void ReadChainTxt();     // kind 5, chain_txt.cc (never written back)
void ReadDorinfo();      // kind 6, dorinfo.cc
void WriteDorinfo();
void ReadSfDoors();      // kind 7, sfdoors.cc
void WriteSfDoors();
void ReadUserInfo();     // kind 8, userinfo.cc (its DOOR.SYS is written back)
void ReadGtUser();       // kind 9, gtuser.cc (never written back)
void ReadTriBbs();       // kind 10, tribbs.cc
void WriteTriBbs();
void ReadDoor32Sys();    // kind 11, door32_sys.cc (never written back)
// Kind 12, bbsdev_drp.cc (never written back). Reads the file that the
// environment variable BBSDEV_DRP names, else Session.DropPath, and leaves
// Session.DropPath naming the file read.
void ReadBbsdevDrp();

#endif  // QUORVANE_DROPFILES_READERS_H_
