#include "platform/files_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_faulty_files.h"
#include "testing/fake_platform.h"

namespace {

namespace fs = std::filesystem;

// The whole file through ReadPieces; "" after a failure.
platform::Err ReadWhole(platform::FileSystem& files, const std::string& path,
                        std::string* data) {
  data->clear();
  platform::Err err =
      files.ReadPieces(path, [data](const char* piece, size_t size) {
        data->append(piece, size);
        return true;
      });
  if (err != 0) data->clear();
  return err;
}

struct PosixFilesTest : testing::Test {
  // The names in the door's directory (or a directory below it).
  std::set<std::string> Names(const std::string& dir = ".") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fake.dir + "/" + dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  mode_t Mode(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(stat((fake.dir + "/" + name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }

  platform::FakePlatform fake;
  platform::PosixFileSystem files;
};

TEST_F(PosixFilesTest, DosStyleLookup) {
  fake.WriteFile("Node1/door.sys", "a");
  fake.WriteFile("Node1/DOOR.SYS", "b");
  fake.WriteFile("Node1/Callinfo.Bbs", "c");
  fake.WriteFile("Node1/dorinfo1.def", "d");
  fake.WriteFile("Node1/DORINFO1.def", "e");
  fake.WriteFile("Main/Users", "f");
  struct Case {
    const char* name;
    std::string path;
    std::string resolved;
  } cases[] = {
      {"exact match wins over a case match", "NODE1\\DOOR.SYS",
       "Node1/DOOR.SYS"},
      {"exact match in lower case", "node1/door.sys", "Node1/door.sys"},
      {"the one case match", "node1\\CALLINFO.BBS", "Node1/Callinfo.Bbs"},
      {"two case matches, no exact one", "NODE1\\DORINFO1.DEF",
       "Node1/DORINFO1.DEF"},
      {"no match keeps the name", "NODE1\\QORVAN.DAT", "Node1/QORVAN.DAT"},
      {"below a missing directory", "NODE9\\Door.Sys", "NODE9/Door.Sys"},
      {"backslashes and slashes, doubled", "main\\\\users", "Main/Users"},
      {"an absolute path", fake.dir + "\\main\\USERS",
       fake.dir + "/Main/Users"},
      {"dot components", ".\\MAIN\\..\\MAIN\\USERS", "./Main/../Main/Users"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.Resolve(c.path), c.resolved) << c.name;
  }
  std::string data;
  ASSERT_EQ(ReadWhole(files, "NODE1\\CALLINFO.BBS", &data), 0);
  EXPECT_EQ(data, "c");
  ASSERT_EQ(ReadWhole(files, "node1\\door.sys", &data), 0);
  EXPECT_EQ(data, "a");
}

// A path found is remembered: the directories on it are not read again.
// When the file is no longer where it was found, opening it looks again; a
// path that named nothing is looked up afresh every time.
TEST_F(PosixFilesTest, LookupIsRememberedAndLookedUpAgainWhenItMoves) {
  fake.WriteFile("Node1/door.sys", "caller");
  EXPECT_EQ(files.Resolve("NODE1\\DOOR.SYS"), "Node1/door.sys");
  fs::rename(fake.dir + "/Node1", fake.dir + "/nODE1");
  EXPECT_EQ(files.Resolve("NODE1\\DOOR.SYS"), "Node1/door.sys")
      << "remembered, not read again";
  std::string data;
  ASSERT_EQ(ReadWhole(files, "NODE1\\DOOR.SYS", &data), 0);
  EXPECT_EQ(data, "caller");
  EXPECT_EQ(files.Resolve("NODE1\\DOOR.SYS"), "nODE1/door.sys");

  EXPECT_EQ(files.Resolve("NEWS.TXT"), "NEWS.TXT");
  fake.WriteFile("news.txt", "news");
  EXPECT_EQ(files.Resolve("NEWS.TXT"), "news.txt");
  // An entry under the exact name, made later, wins once the door itself
  // has created or renamed a file.
  fake.WriteFile("NEWS.TXT", "other");
  ASSERT_EQ(files.Replace("DOOR.SYS", "x"), 0);
  EXPECT_EQ(files.Resolve("NEWS.TXT"), "NEWS.TXT");
}

// Whatever is not a regular file, named where the door reads a file, is a
// read error at once: a FIFO would block the door for ever, a device could
// feed it without end.
TEST_F(PosixFilesTest, ReadingWhatIsNotARegularFileIsAReadError) {
  ASSERT_EQ(mkfifo((fake.dir + "/DOOR.SYS").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (fake.dir + "/USERS.SYS").c_str()), 0);
  fs::create_directory(fake.dir + "/QORVAN1.ANS");
  struct Case {
    const char* path;
    platform::Err err;
  } cases[] = {
      {"door.sys", EIO},
      {"USERS.SYS", EIO},
      {"QORVAN1.ANS", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string data = "stale";
    EXPECT_EQ(ReadWhole(files, c.path, &data), c.err);
    EXPECT_EQ(data, "");
    EXPECT_EQ(files.ReadAt(c.path, 0, 128, &data), c.err);
    EXPECT_EQ(data, "");
  }
}

TEST_F(PosixFilesTest, FileCreatedAnewKeepsTheNameAsGiven) {
  ASSERT_EQ(files.Append("VLMRCH.ERR", "line\r\n"), 0);
  ASSERT_EQ(files.Replace("Door.Sys", "new\r\n"), 0);
  std::unique_ptr<platform::RecordFile> log;
  ASSERT_EQ(files.OpenRecords("QORVAN.DAT", &log), 0);
  EXPECT_EQ(Names(),
            (std::set<std::string>{"Door.Sys", "QORVAN.DAT", "VLMRCH.ERR"}));
  // Written again under another case, each is the same file.
  ASSERT_EQ(files.Append("vlmrch.err", "more\r\n"), 0);
  ASSERT_EQ(files.Replace("DOOR.SYS", "newer\r\n"), 0);
  EXPECT_EQ(fake.ReadFile("VLMRCH.ERR"), "line\r\nmore\r\n");
  EXPECT_EQ(fake.ReadFile("Door.Sys"), "newer\r\n");
  EXPECT_EQ(Names().size(), 3u);
}

TEST_F(PosixFilesTest, ReadingAndTesting) {
  fake.WriteFile("PCBOARD.SYS", "0123456789");
  fs::create_directory(fake.dir + "/QORVAN1.ANS");
  std::string data = "stale";
  EXPECT_EQ(files.ReadAt("pcboard.sys", 4, 3, &data), 0);
  EXPECT_EQ(data, "456");
  EXPECT_EQ(files.ReadAt("pcboard.sys", 8, 5, &data), 0);
  EXPECT_EQ(data, "89");
  EXPECT_EQ(files.ReadAt("pcboard.sys", 20, 5, &data), 0);
  EXPECT_EQ(data, "");
  int64_t size = 0;
  EXPECT_EQ(files.Size("Pcboard.Sys", &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_TRUE(files.CanRead("pcboard.SYS"));
  EXPECT_FALSE(files.CanRead("QORVAN1.ANS")) << "a directory";
  EXPECT_FALSE(files.CanRead("QORVAN2.ANS"));
  EXPECT_EQ(ReadWhole(files, "QORVAN2.ANS", &data), ENOENT);
  EXPECT_EQ(files.ReadAt("QORVAN2.ANS", 0, 1, &data), ENOENT);
  EXPECT_EQ(files.Size("QORVAN2.ANS", &size), ENOENT);
}

// A file is handed on in pieces of at most kPieceBytes, in order, and no
// further than the taker wants.
TEST_F(PosixFilesTest, ReadPiecesStopsWhereTheTakerDoes) {
  const size_t kPiece = platform::FileSystem::kPieceBytes;
  std::string bytes;
  for (size_t i = 0; i < 2 * kPiece + kPiece / 2; ++i) {
    bytes += static_cast<char>('a' + i % 26);
  }
  fake.WriteFile("BIG.DAT", bytes);
  struct Case {
    const char* name;
    size_t pieces_wanted;
    std::string want;
  } cases[] = {
      {"all of it", 99, bytes},
      {"the first piece", 1, bytes.substr(0, kPiece)},
      {"two pieces", 2, bytes.substr(0, 2 * kPiece)},
  };
  for (const Case& c : cases) {
    std::string got;
    size_t pieces = 0;
    EXPECT_EQ(files.ReadPieces("big.dat",
                               [&](const char* data, size_t size) {
                                 EXPECT_GT(size, 0u);
                                 EXPECT_LE(size, kPiece);
                                 got.append(data, size);
                                 return ++pieces < c.pieces_wanted;
                               }),
              0)
        << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
  fake.WriteFile("EMPTY.DAT", "");
  bool called = false;
  EXPECT_EQ(
      files.ReadPieces("EMPTY.DAT",
                       [&](const char*, size_t) { return called = true; }),
      0);
  EXPECT_FALSE(called) << "an empty file hands on nothing";
}

// Linux says ENOENT for a missing file and for a missing directory alike;
// the door tells them apart: ENOENT when the directory is there and the file
// is not, ENOTDIR when the directory the file is (or would be) in is not
// there or is no directory. Whatever creates a file creates no directory.
TEST_F(PosixFilesTest, MissingDirectoryIsToldFromMissingFile) {
  fake.WriteFile("Node1/DOOR.SYS", "caller");
  fake.WriteFile("PLAIN", "a file, not a directory");
  struct Case {
    std::string path;
    platform::Err err;
  } cases[] = {
      {"QRV.CFG", ENOENT},
      {"NODE1\\QRV.CFG", ENOENT},
      {fake.dir + "\\node1\\QRV.CFG", ENOENT},
      {"NODE9\\QRV.CFG", ENOTDIR},
      {"NODE1\\SUB\\QRV.CFG", ENOTDIR},
      {"\\no-such-root-dir\\QRV.CFG", ENOTDIR},
      {"PLAIN\\QRV.CFG", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string data = "stale";
    int64_t size = 0;
    std::unique_ptr<platform::RecordFile> log;
    EXPECT_FALSE(files.CanRead(c.path));
    EXPECT_EQ(ReadWhole(files, c.path, &data), c.err);
    EXPECT_EQ(files.ReadAt(c.path, 0, 1, &data), c.err);
    EXPECT_EQ(files.Size(c.path, &size), c.err);
    EXPECT_EQ(files.WriteInPlace(c.path, 0, "new"), c.err);
    if (c.err == ENOTDIR) {
      EXPECT_EQ(files.Replace(c.path, "new"), ENOTDIR);
      EXPECT_EQ(files.Append(c.path, "new"), ENOTDIR);
      EXPECT_EQ(files.OpenRecords(c.path, &log), ENOTDIR);
    }
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"Node1", "PLAIN"}));
  EXPECT_EQ(Names("Node1"), std::set<std::string>{"DOOR.SYS"});
}

// The system would read a path only up to a NUL byte, and so reach another
// file than the one named: no such path names a file.
TEST_F(PosixFilesTest, PathWithNulNamesNoFile) {
  fake.WriteFile("Node1/DOOR.SYS", "caller");
  const std::string nul(1, '\0');
  const std::string paths[] = {
      "NODE1\\DOOR.SYS" + nul,
      "NODE1\\DOOR.SYS" + nul + "\\DOOR.SYS",
      "NODE1" + nul + "\\DOOR.SYS",
      "NO" + nul + "DE1\\DOOR.SYS",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE("path of " + std::to_string(path.size()) + " bytes, NUL at " +
                 std::to_string(path.find('\0')));
    std::string data = "stale";
    int64_t size = 0;
    std::unique_ptr<platform::RecordFile> log;
    EXPECT_FALSE(files.CanRead(path));
    EXPECT_EQ(ReadWhole(files, path, &data), ENOENT);
    EXPECT_EQ(data, "");
    EXPECT_EQ(files.ReadAt(path, 0, 1, &data), ENOENT);
    EXPECT_EQ(files.Size(path, &size), ENOENT);
    EXPECT_EQ(files.Replace(path, "new"), ENOENT);
    EXPECT_EQ(files.WriteInPlace(path, 0, "new"), ENOENT);
    EXPECT_EQ(files.Append(path, "new"), ENOENT);
    EXPECT_EQ(files.OpenRecords(path, &log), ENOENT);
  }
  EXPECT_EQ(fake.ReadFile("Node1/DOOR.SYS"), "caller");
  EXPECT_EQ(Names("Node1"), std::set<std::string>{"DOOR.SYS"});
}

TEST_F(PosixFilesTest, ReplaceKeepsTheOldFilesPermissions) {
  fake.WriteFile("DOOR.SYS", "old contents\r\n");
  ASSERT_EQ(chmod((fake.dir + "/DOOR.SYS").c_str(), 0640), 0);
  ASSERT_EQ(files.Replace("door.sys", "new\r\n"), 0);
  EXPECT_EQ(fake.ReadFile("DOOR.SYS"), "new\r\n");
  EXPECT_EQ(Mode("DOOR.SYS"), 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"DOOR.SYS"});

  mode_t mask = umask(027);
  EXPECT_EQ(files.Replace("NEW.SYS", "x"), 0);
  umask(mask);
  EXPECT_EQ(Mode("NEW.SYS"), 0640u) << "a new file follows the umask";
}

TEST_F(PosixFilesTest, ReplaceInADirectoryBelow) {
  fake.WriteFile("Node1/DOOR.SYS", "old\r\n");
  ASSERT_EQ(files.Replace("NODE1\\DOOR.SYS", "new\r\n"), 0);
  EXPECT_EQ(fake.ReadFile("Node1/DOOR.SYS"), "new\r\n");
  EXPECT_EQ(Names("Node1"), std::set<std::string>{"DOOR.SYS"});
  EXPECT_EQ(Names(), std::set<std::string>{"Node1"});
}

// A sysop may link the node's drop file into the door's directory: the BBS
// must find the new contents in its own file, and the link must stay.
TEST_F(PosixFilesTest, ReplaceThroughALinkReplacesTheFileLinkedTo) {
  fake.WriteFile("Node1/DOOR.SYS", "old\r\n");
  ASSERT_EQ(chmod((fake.dir + "/Node1/DOOR.SYS").c_str(), 0640), 0);
  fs::create_directory(fake.dir + "/Door");
  fs::create_symlink("../Node1/DOOR.SYS", fake.dir + "/Door/DOOR.SYS");
  ASSERT_EQ(files.Replace("DOOR\\door.sys", "new\r\n"), 0);
  EXPECT_TRUE(fs::is_symlink(fake.dir + "/Door/DOOR.SYS"));
  EXPECT_EQ(fake.ReadFile("Node1/DOOR.SYS"), "new\r\n");
  EXPECT_EQ(Mode("Node1/DOOR.SYS"), 0640u);
  EXPECT_EQ(Names("Node1"), std::set<std::string>{"DOOR.SYS"});
  EXPECT_EQ(Names("Door"), std::set<std::string>{"DOOR.SYS"});
}

// Every step of Replace failing in turn leaves the old file as it was, with
// its permissions, and no new file beside it; the next Replace works again.
TEST_F(PosixFilesTest, FailingReplaceLeavesTheOldFileIntact) {
  using platform::ReplaceStep;
  struct Case {
    const char* name;
    ReplaceStep step;
    int err;
  } cases[] = {
      {"create", ReplaceStep::kCreate, EACCES},
      {"write, disk full", ReplaceStep::kWrite, ENOSPC},
      {"write, I/O error", ReplaceStep::kWrite, EIO},
      {"permissions", ReplaceStep::kPermissions, EPERM},
      {"flush, disk full", ReplaceStep::kFlush, ENOSPC},
      {"flush, I/O error", ReplaceStep::kFlush, EIO},
      {"close", ReplaceStep::kClose, EIO},
      {"rename", ReplaceStep::kRename, EIO},
  };
  const std::string old_data = "COM1:\r\n19200\r\nOLD\r\n";
  const std::string new_data(4000, 'n');
  for (const Case& c : cases) {
    fake.WriteFile("DOOR.SYS", old_data);
    ASSERT_EQ(chmod((fake.dir + "/DOOR.SYS").c_str(), 0604), 0);
    platform::SetReplaceFaultForTesting(c.step, c.err);
    EXPECT_EQ(files.Replace("DOOR.SYS", new_data), c.err) << c.name;
    EXPECT_EQ(fake.ReadFile("DOOR.SYS"), old_data) << c.name;
    EXPECT_EQ(Mode("DOOR.SYS"), 0604u) << c.name;
    EXPECT_EQ(Names(), std::set<std::string>{"DOOR.SYS"}) << c.name;

    EXPECT_EQ(files.Replace("DOOR.SYS", new_data), 0) << c.name;
    EXPECT_EQ(fake.ReadFile("DOOR.SYS"), new_data) << c.name;
    EXPECT_EQ(Names(), std::set<std::string>{"DOOR.SYS"}) << c.name;
  }
}

TEST_F(PosixFilesTest, WithdrawnFaultDoesNotFire) {
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename, EIO);
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename, 0);
  EXPECT_EQ(files.Replace("DOOR.SYS", "x"), 0);
  EXPECT_EQ(fake.ReadFile("DOOR.SYS"), "x");
}

// Real conditions the system gives: a drop file that is a directory, a
// directory that does not exist.
TEST_F(PosixFilesTest, ReplaceFailingForRealCleansUp) {
  fs::create_directory(fake.dir + "/DOOR.SYS");
  fake.WriteFile("DOOR.SYS/inside", "kept");
  EXPECT_NE(files.Replace("DOOR.SYS", "new\r\n"), 0);
  EXPECT_TRUE(fs::is_directory(fake.dir + "/DOOR.SYS"));
  EXPECT_EQ(fake.ReadFile("DOOR.SYS/inside"), "kept");
  EXPECT_EQ(Names(), std::set<std::string>{"DOOR.SYS"});

  EXPECT_EQ(files.Replace("NODE9\\DOOR.SYS", "new\r\n"), ENOTDIR);
  EXPECT_EQ(Names(), std::set<std::string>{"DOOR.SYS"});
}

// Permission bits do not stop root, so this runs only as another user.
TEST_F(PosixFilesTest, ReplaceInAReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  fake.WriteFile("Node1/DOOR.SYS", "old\r\n");
  ASSERT_EQ(chmod((fake.dir + "/Node1").c_str(), 0555), 0);
  EXPECT_EQ(files.Replace("NODE1\\DOOR.SYS", "new\r\n"), EACCES);
  chmod((fake.dir + "/Node1").c_str(), 0755);
  EXPECT_EQ(fake.ReadFile("Node1/DOOR.SYS"), "old\r\n");
  EXPECT_EQ(Names("Node1"), std::set<std::string>{"DOOR.SYS"});
}

TEST_F(PosixFilesTest, WriteInPlaceNeverShortens) {
  fake.WriteFile("PCBOARD.SYS", std::string(128, '.'));
  ASSERT_EQ(files.WriteInPlace("pcboard.sys", 0, "-1 0"), 0);
  ASSERT_EQ(files.WriteInPlace("pcboard.sys", 109, "AB"), 0);
  EXPECT_EQ(fake.ReadFile("PCBOARD.SYS"),
            "-1 0" + std::string(105, '.') + "AB" + std::string(17, '.'));
  ASSERT_EQ(files.WriteInPlace("pcboard.sys", 126, "XYZ"), 0);
  EXPECT_EQ(fake.ReadFile("PCBOARD.SYS").size(), 129u);
  EXPECT_EQ(files.WriteInPlace("USERS.SYS", 0, "x"), ENOENT);
  EXPECT_FALSE(fake.Exists("USERS.SYS")) << "nothing is created";
}

TEST_F(PosixFilesTest, AppendCreatesThenAppends) {
  ASSERT_EQ(files.Append("VLMRCH.ERR", "first\r\n"), 0);
  ASSERT_EQ(files.Append("VLMRCH.ERR", "second\r\n"), 0);
  EXPECT_EQ(fake.ReadFile("VLMRCH.ERR"), "first\r\nsecond\r\n");
  fs::create_directory(fake.dir + "/LOGS.ERR");
  EXPECT_EQ(files.Append("LOGS.ERR", "x"), EISDIR);
}

TEST_F(PosixFilesTest, RecordFileLocksAgainstAnotherOpen) {
  std::unique_ptr<platform::RecordFile> log;
  ASSERT_EQ(files.OpenRecords("QORVAN.DAT", &log), 0);
  ASSERT_TRUE(fake.Exists("QORVAN.DAT"));
  int64_t length = -1;
  ASSERT_EQ(log->Length(&length), 0);
  EXPECT_EQ(length, 0);

  int other = open((fake.dir + "/QORVAN.DAT").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(log->Lock(), 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ASSERT_EQ(log->WriteAt(46, std::string(46, 'q')), 0);
  ASSERT_EQ(log->Length(&length), 0);
  EXPECT_EQ(length, 92);
  ASSERT_EQ(log->Unlock(), 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  flock(other, LOCK_UN);
  close(other);

  EXPECT_EQ(log->Close(), 0);
  EXPECT_EQ(log->Close(), 0) << "a second close does nothing";
  EXPECT_EQ(fake.ReadFile("QORVAN.DAT"),
            std::string(46, '\0') + std::string(46, 'q'));

  // An existing log is opened as it is, not emptied.
  ASSERT_EQ(files.OpenRecords("qorvan.dat", &log), 0);
  ASSERT_EQ(log->Length(&length), 0);
  EXPECT_EQ(length, 92);
}

}  // namespace

// The fault-injecting wrapper the door's fault tests run on.
struct FaultyFilesTest : PosixFilesTest {
  FaultyFilesTest() : faulty(&files) {}
  platform::FaultyFileSystem faulty;
};

TEST_F(FaultyFilesTest, CountsEveryStepAndForwards) {
  using platform::FileOp;
  fake.WriteFile("DOOR.SYS", "old\r\n");
  std::string data;
  EXPECT_TRUE(faulty.CanRead("door.sys"));
  EXPECT_EQ(ReadWhole(faulty, "door.sys", &data), 0);
  EXPECT_EQ(data, "old\r\n");
  EXPECT_EQ(faulty.Replace("DOOR.SYS", "new\r\n"), 0);
  std::unique_ptr<platform::RecordFile> log;
  ASSERT_EQ(faulty.OpenRecords("QORVAN.DAT", &log), 0);
  EXPECT_EQ(log->Lock(), 0);
  EXPECT_EQ(log->WriteAt(0, "q"), 0);
  EXPECT_EQ(log->Unlock(), 0);
  EXPECT_EQ(log->Close(), 0);
  EXPECT_EQ(faulty.Resolve("door.sys"), "DOOR.SYS");

  const char* expected[] = {
      "CanRead door.sys open",
      "ReadPieces door.sys open",
      "ReadPieces door.sys read",
      "ReadPieces door.sys close",
      "Replace DOOR.SYS open",
      "Replace DOOR.SYS write",
      "Replace DOOR.SYS permissions",
      "Replace DOOR.SYS flush",
      "Replace DOOR.SYS close",
      "Replace DOOR.SYS rename",
      "OpenRecords QORVAN.DAT open",
      "RecordFile::Lock QORVAN.DAT lock",
      "RecordFile::WriteAt QORVAN.DAT write",
      "RecordFile::Unlock QORVAN.DAT unlock",
      "RecordFile::Close QORVAN.DAT close",
  };
  ASSERT_EQ(faulty.count(), static_cast<int64_t>(std::size(expected)));
  for (const platform::FileOpRecord& step : faulty.steps()) {
    EXPECT_EQ(step.call + " " + step.path + " " + FileOpName(step.op),
              expected[step.index - 1])
        << step.index;
  }
  EXPECT_EQ(faulty.count(FileOp::kOpen), 4);
  EXPECT_TRUE(faulty.failed().empty());
  EXPECT_EQ(fake.ReadFile("DOOR.SYS"), "new\r\n");
  EXPECT_EQ(fake.ReadFile("QORVAN.DAT"), "q");
}

TEST_F(FaultyFilesTest, FailsTheStepsNamed) {
  using platform::FileOp;
  fake.WriteFile("DOOR.SYS", "old\r\n");
  std::string data = "stale";

  faulty.FailStep(2, EIO);  // the read of the first ReadPieces
  EXPECT_EQ(ReadWhole(faulty, "DOOR.SYS", &data), EIO);
  EXPECT_EQ(data, "");
  EXPECT_EQ(faulty.count(), 2) << "the close is not taken";
  EXPECT_EQ(ReadWhole(faulty, "DOOR.SYS", &data), 0);

  faulty.ClearFaults();
  faulty.FailPath("door.sys", EACCES);
  EXPECT_FALSE(faulty.CanRead("DOOR.SYS"));
  EXPECT_EQ(faulty.Replace("Door.Sys", "new\r\n"), EACCES);
  EXPECT_EQ(faulty.Append("VLMRCH.ERR", "line\r\n"), 0);

  faulty.ClearFaults();
  faulty.FailEvery(FileOp::kFlush, ENOSPC);
  EXPECT_EQ(faulty.Replace("DOOR.SYS", std::string(1000, 'n')), ENOSPC);
  EXPECT_EQ(fake.ReadFile("DOOR.SYS"), "old\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"DOOR.SYS", "VLMRCH.ERR"}));

  faulty.ClearFaults();
  faulty.FailEvery(FileOp::kWrite, ENOSPC);
  EXPECT_EQ(faulty.Append("VLMRCH.ERR", "more\r\n"), ENOSPC);
  EXPECT_EQ(fake.ReadFile("VLMRCH.ERR"), "line\r\n");
  EXPECT_EQ(faulty.WriteInPlace("DOOR.SYS", 0, "X"), ENOSPC);
  EXPECT_EQ(fake.ReadFile("DOOR.SYS"), "old\r\n");

  faulty.ClearFaults();
  faulty.Inject({EIO, 0, FileOp::kClose, "VLMRCH.ERR"});
  EXPECT_EQ(faulty.Append("VLMRCH.ERR", "last\r\n"), EIO);
  EXPECT_EQ(fake.ReadFile("VLMRCH.ERR"), "line\r\nlast\r\n")
      << "a close fails after the write";

  std::vector<std::string> failed;
  for (const platform::FileOpRecord& step : faulty.failed()) {
    failed.push_back(step.call + " " + FileOpName(step.op));
  }
  EXPECT_EQ(failed, (std::vector<std::string>{
                        "ReadPieces read", "CanRead open", "Replace open",
                        "Replace flush", "Append write", "WriteInPlace write",
                        "Append close"}));
}

TEST_F(FaultyFilesTest, FailingRecordFileCloseStillCloses) {
  std::unique_ptr<platform::RecordFile> log;
  ASSERT_EQ(faulty.OpenRecords("QORVAN.DAT", &log), 0);
  faulty.FailEvery(platform::FileOp::kClose, EIO);
  EXPECT_EQ(log->Close(), EIO);
  faulty.ClearFaults();
  int64_t length = 0;
  EXPECT_EQ(log->Length(&length), EBADF) << "the file was closed";
}
