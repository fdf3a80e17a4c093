#include "dropfiles/dispatch.h"

#include "testing/drop_test_lines.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "testing/door_test.h"

namespace {

struct DispatchTest : DoorTest {};

// Every name is tried with its drop file missing: the failure report shows
// which reader ran (its kind and its location number).
TEST_F(DispatchTest, EachNameSelectsItsOwnKind) {
  struct {
    const char* path;
    int16_t kind;
    int16_t location;
  } cases[] = {
      {"BBS\\PCBOARD.SYS", 1, 50},   {"BBS\\USERS.SYS", 2, 80},
      {"BBS\\DOOR.SYS", 3, 30},      {"BBS\\XDOOR.SYS", 3, 30},
      {"BBS\\CALLINFO.BBS", 4, 20},  {"BBS\\CHAIN.TXT", 5, 130},
      {"BBS\\DORINFO1.DEF", 6, 40},  {"BBS\\DORINFO.DEF", 6, 40},
      {"BBS\\SFDOORS.DAT", 7, 120},  {"NODE\\USERINFO.DAT", 8, 75},
      {"BBS\\GTUSER.BBS", 9, 45},    {"BBS\\TRIBBS.SYS", 10, 73},
      {"BBS\\DOOR32.SYS", 11, 140},
  };
  // USERINFO.DAT is read after the DOOR.SYS beside it.
  fake.WriteFile("NODE/DOOR.SYS", CrLfFile(SampleDoorSys()));
  for (const auto& c : cases) {
    ResetSession();
    Session.DropPath = c.path;
    try {
      SelectDropReader(LineTable(), 5);
      ADD_FAILURE() << c.path << ": no failure";
    } catch (const FailureReport& f) {
      // USERS.SYS is not looked for first: the PCBOARD.SYS beside it is
      // read, in a directory that is not there.
      EXPECT_EQ(f.code, c.kind == 2 ? 76 : 53) << c.path;
      EXPECT_EQ(f.location, c.location) << c.path;
    }
    EXPECT_EQ(Session.DropKind, c.kind) << c.path;
  }
}

TEST_F(DispatchTest, OnlyWrittenBackKindsWrite) {
  for (int16_t kind : {5, 9, 11}) {
    Session.DropKind = kind;
    Session.DropPath = "GONE.SYS";
    WriteDropFile();
    EXPECT_FALSE(fake.Exists("GONE.SYS")) << kind;
  }
}

}  // namespace
