// Start-up with the fuzzed bytes as the door's configuration file. Sound drop
// files of every kind lie in the door's directory (USERS.SYS in NODE2 with
// its own PCBOARD.SYS), so that a configuration naming any of them starts a
// session. A failure may come from the configuration (location 10) or from
// the reader of whatever drop file it names.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/startup_support.h"

namespace {

void WriteDropFiles() {
  platform::FakePlatform& fake = fuzz::Fake();
  fake.WriteFile("DOOR.SYS", fuzz::SampleDoorSys());
  fake.WriteFile("CALLINFO.BBS", fuzz::SampleCallInfo());
  fake.WriteFile("CHAIN.TXT", fuzz::SampleChainTxt());
  fake.WriteFile("DORINFO1.DEF", fuzz::SampleDorinfo());
  fake.WriteFile("SFDOORS.DAT", fuzz::SampleSfDoors());
  fake.WriteFile("USERINFO.DAT", fuzz::SampleUserInfo());
  fake.WriteFile("GTUSER.BBS", fuzz::SampleGtUser());
  fake.WriteFile("TRIBBS.SYS", fuzz::SampleTriBbs());
  fake.WriteFile("DOOR32.SYS", fuzz::SampleDoor32Sys());
  fake.WriteFile("BBSDEV.DRP", fuzz::SampleBbsdevDrp());
  fake.WriteFile("PCBOARD.SYS", fuzz::SamplePcboardSys());
  fake.WriteFile("PCBOARD.DAT", fuzz::SamplePcboardDat(119, "USERS"));
  fake.WriteFile("USERS", fuzz::SampleUserFile());
  fake.WriteFile("NODE2/USERS.SYS", fuzz::SampleUsersSys());
  fake.WriteFile("NODE2/PCBOARD.SYS", fuzz::SamplePcboardSys());
  fake.WriteFile("NODE2/PCBOARD.DAT", fuzz::SamplePcboardDat(90, "USERS"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = (WriteDropFiles(), true);
  (void)written;
  fuzz::NextInput();
  fuzz::Fake().WriteFile("QRV.CFG", fuzz::Bytes(data, size));
  fuzz::CheckStartSession({{10, 20, 30, 40, 45, 50, 60, 70, 73, 75, 80, 90, 100,
                            110, 120, 130, 140, 150},
                           true});
  return 0;
}
