/*
 * Tests the question log from both sides: the bytes it leaves in QORVAN.DAT, and the calls it
 * makes on its record file. The first group runs Ask against a test directory and reads the file
 * back, including one run with several threads appending at once. The second group installs
 * RecordingFiles in place of the file service, so that a shared Recorder notes each call and can
 * make a chosen one fail.
 */
#include "game/question_log.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/door_test.h"
#include "platform/platform.h"

namespace {

// A question as its record holds it.
std::string Record(const std::string& question) {
  std::string r = question;
  r.resize(46, ' ');
  return r;
}

struct QuestionLogTest : DoorTest {
  // Opens the log in the test directory, stores `questions`, closes it.
  void Ask(const std::vector<std::string>& questions) {
    // Each call opens and closes its own log, so questions from two calls meet only in the file. A
    // failing operation leaves here as a FailureReport before log.Close() is reached.
    QuestionLog log;
    log.Open();
    for (const std::string& q : questions) log.Append(q);
    log.Close();
  }
  std::string Log() const { return fake.ReadFile("QORVAN.DAT"); }
};

TEST_F(QuestionLogTest, OpeningCreatesAnEmptyLog) {
  QuestionLog log;
  log.Open();
  EXPECT_TRUE(log.IsOpen());
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_TRUE(fake.Exists("QORVAN.DAT"));
  EXPECT_EQ(Log(), "");
}

TEST_F(QuestionLogTest, FirstQuestionOfANewLogIsRecordOne) {
  Ask({"Will it rain tomorrow?"});
  // The question has 22 characters, so 24 blanks fill the record to 46.
  EXPECT_EQ(Log(), "Will it rain tomorrow?" + std::string(24, ' '));
}

TEST_F(QuestionLogTest, ThreeQuestionsGrowTheLogBy138Bytes) {
  fake.WriteFile("QORVAN.DAT", Record("asked on another visit"));
  // Three records of 46 bytes make 138. The empty question still takes a whole record of blanks.
  Ask({"Is she the one?", "", "-1"});
  std::string log = Log();
  ASSERT_EQ(log.size(), 46u + 138u);
  EXPECT_EQ(log, Record("asked on another visit") + Record("Is she the one?") +
                     Record("") + Record("-1"));
}

TEST_F(QuestionLogTest, QuestionIsCutOrPaddedTo46Bytes) {
  const std::string full46 = "Shall I sell the farm and buy a modem, Oracle?";
  ASSERT_EQ(full46.size(), 46u);
  struct Case {
    const char* name;
    std::string question, record;
  } cases[] = {
      {"46 characters stored whole", full46, full46},
      {"longer text cut to 46", full46 + "!!", full46},
      {"short text padded with blanks", "Why?", "Why?" + std::string(42, ' ')},
      {"empty question", "", std::string(46, ' ')},
      {"markup characters as typed", "%}A} ~b~", "%}A} ~b~" +
                                                  std::string(38, ' ')},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the record under test is the whole file.
    fake.WriteFile("QORVAN.DAT", "");
    Ask({c.question});
    EXPECT_EQ(Log(), c.record) << c.name;
  }
}

// A log edited by hand need not hold whole records: the next record is
// the file length / 46 + 1, rounded, halves to the even number.
TEST_F(QuestionLogTest, HandEditedLogGetsTheRoundedRecordNumber) {
  // For 69 bytes, 69 / 46 + 1 = 2.5 rounds to record 2 at offset 46, over the last 23 bytes. For
  // 23 bytes, 1.5 also rounds to 2, which leaves a gap from byte 23 to 45.
  struct Case {
    const char* name;
    size_t length;  // bytes in the log before the question
    size_t offset;  // where the question's record goes
  } cases[] = {
      {"empty", 0, 0},
      {"22 stray bytes overwritten", 22, 0},
      {"23 stray bytes: record 1.5 goes to 2", 23, 46},
      {"one whole record", 46, 46},
      {"50 bytes: record 2 over the 4 stray ones", 50, 46},
      {"69 bytes: record 2.5 goes to 2", 69, 46},
      {"70 bytes: record 3", 70, 92},
      {"115 bytes: record 3.5 goes to 4", 115, 138},
  };
  for (const Case& c : cases) {
    std::string before;
    for (size_t i = 0; i < c.length; ++i) {
      // A running alphabet rather than one repeated letter, so old bytes that were moved would
      // show up in the comparison.
      before += static_cast<char>('a' + i % 26);
    }
    fake.WriteFile("QORVAN.DAT", before);
    Ask({"Am I next?"});
    std::string log = Log();
    ASSERT_EQ(log.size(), std::max(c.length, c.offset + 46)) << c.name;
    EXPECT_EQ(log.substr(c.offset), Record("Am I next?")) << c.name;
    // Only bytes before the new record must survive: all 23 of a 23-byte file, but the first 46 of
    // a 50-byte one.
    std::string kept = before.substr(0, std::min(c.length, c.offset));
    EXPECT_EQ(log.substr(0, kept.size()), kept) << c.name;
    // Bytes between the end of the old file and the record read as zero.
    for (size_t i = c.length; i < c.offset; ++i) {
      EXPECT_EQ(log[i], '\0') << c.name << " byte " << i;
    }
  }
}

// Doors on several nodes share the log. Each writer here has its own open
// file, as a door on another node has, so the file locks keep them apart
// exactly as they keep processes apart.
TEST_F(QuestionLogTest, WritersAppendingAtOnceLoseNoRecord) {
  constexpr int kWriters = 8, kQuestions = 50;
  auto question = [](int writer, int n) {
    // Each writer's questions have their own length and filler, so a record
    // mixed from two writes cannot pass for one of them.
    std::string q = "node " + std::to_string(writer) + " asks #" +
                    std::to_string(n) + " ";
    // The longest text is 16 characters plus 29 of filler, 45 in all. It fits a record uncut, so
    // the writer and question numbers keep every record distinct.
    q.append(static_cast<size_t>((writer * 7 + n) % 30),
             static_cast<char>('A' + writer));
    return q;
  };
  // One slot per writer: each thread touches only its own string, so no mutex is needed.
  std::vector<std::string> failures(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, &question, &failures] {
      // An exception that left the thread's function would end the whole test program, so the
      // report is turned into text and checked after the join.
      try {
        QuestionLog log;
        log.Open();
        for (int n = 0; n < kQuestions; ++n) log.Append(question(w, n));
        log.Close();
      } catch (const FailureReport& report) {
        failures[w] = "failure code " + std::to_string(report.code);
      }
    });
  }
  // All writers must be done before their failures and the file are read.
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], "") << "node " << w;

  // Starts with each expected record at zero. A record not in the map is torn, a count of 2 is a
  // duplicate, and a count still at 0 at the end is a lost question.
  std::map<std::string, int> expected;  // record -> times seen
  for (int w = 0; w < kWriters; ++w) {
    for (int n = 0; n < kQuestions; ++n) expected[Record(question(w, n))] = 0;
  }
  std::string log = Log();
  // 46 * 8 * 50 = 18400 bytes. Two writers given the same offset would leave the file shorter.
  ASSERT_EQ(log.size(), size_t{46} * kWriters * kQuestions);
  for (size_t at = 0; at < log.size(); at += 46) {
    std::string record = log.substr(at, 46);
    auto it = expected.find(record);
    ASSERT_NE(it, expected.end()) << "torn record at " << at << ": " << record;
    EXPECT_EQ(++it->second, 1) << "record twice: " << record;
  }
  for (const auto& [record, seen] : expected) {
    EXPECT_EQ(seen, 1) << record;
  }
}

// What the log does with its record file, and where it fails.
struct Recorder {
  std::vector<std::string> calls;
  std::string failing;  // the call that fails
  int error = 0;        // with this errno value
  // The name is noted before the outcome is decided, so a failing call appears in the list too.
  platform::Err Call(const std::string& name) {
    calls.push_back(name);
    return name == failing ? error : 0;
  }
};

class RecordingFile : public platform::RecordFile {
 public:
  RecordingFile(std::unique_ptr<platform::RecordFile> real, Recorder* rec)
      : real_(std::move(real)), rec_(rec) {}
  // The real operation runs before Pass is entered, so a lock is really taken or released even
  // when the test reports that call as failed.
  platform::Err Lock() override { return Pass("Lock", real_->Lock()); }
  platform::Err Unlock() override { return Pass("Unlock", real_->Unlock()); }
  platform::Err Length(int64_t* length) override {
    return Pass("Length", real_->Length(length));
  }
  platform::Err WriteAt(int64_t offset, const std::string& data) override {
    // Unlike the other calls, a failing write returns before the real file is touched, so nothing
    // is stored.
    if (rec_->failing == "WriteAt") return rec_->Call("WriteAt");
    return Pass("WriteAt", real_->WriteAt(offset, data));
  }
  platform::Err Close() override { return Pass("Close", real_->Close()); }

 private:
  platform::Err Pass(const std::string& name, platform::Err real) {
    platform::Err err = rec_->Call(name);
    // The chosen error wins; otherwise a genuine error from the real file still comes through.
    return err != 0 ? err : real;
  }
  std::unique_ptr<platform::RecordFile> real_;
  Recorder* rec_;
};

// The test directory's files, with the question log's record file watched.
class RecordingFiles : public platform::PosixFileSystem {
 public:
  explicit RecordingFiles(Recorder* rec) : rec_(rec) {}
  platform::Err OpenRecords(
      const std::string& path,
      std::unique_ptr<platform::RecordFile>* file) override {
    paths.push_back(path);
    // Returns before anything is opened and leaves *file unset, so the log stays closed.
    if (platform::Err err = rec_->Call("OpenRecords")) return err;
    std::unique_ptr<platform::RecordFile> real;
    if (platform::Err err = PosixFileSystem::OpenRecords(path, &real)) {
      return err;
    }
    *file = std::make_unique<RecordingFile>(std::move(real), rec_);
    return 0;
  }
  std::vector<std::string> paths;

 private:
  Recorder* rec_;
};

struct QuestionLogFileTest : QuestionLogTest {
  QuestionLogFileTest() {
    // Copies the installed services and swaps only the file service, so the rest of the door's
    // platform stays as the base fixture left it.
    platform::Services services = platform::Installed();
    services.files = &files;
    platform::Install(services);
  }
  Recorder rec;
  // Holds a pointer to rec, so a test may assign a new value to rec but the object itself must
  // stay in place.
  RecordingFiles files{&rec};
};

TEST_F(QuestionLogFileTest, LockIsHeldFromTheLengthToTheEndOfTheWrite) {
  Ask({"Is anyone else asking?"});
  EXPECT_EQ(files.paths, std::vector<std::string>{"QORVAN.DAT"});
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"OpenRecords", "Lock", "Length",
                                      "WriteAt", "Unlock", "Close"}));
}

// Each row makes one call fail and checks both the reported code and how far the log got. After a
// failed Length, WriteAt is skipped but Unlock still follows. Close appears only in its own row,
// because an earlier failure leaves Ask before log.Close().
TEST_F(QuestionLogFileTest, FailingFileOperationBecomesAFailureReport) {
  struct Case {
    const char* failing;
    int error;
    int16_t code;
    std::vector<std::string> calls;  // what was done, the failing call last
                                     // but for the release of the lock
  } cases[] = {
      {"OpenRecords", EACCES, 70, {"OpenRecords"}},
      {"Lock", EIO, 57, {"OpenRecords", "Lock"}},
      {"Length", EIO, 57, {"OpenRecords", "Lock", "Length", "Unlock"}},
      {"WriteAt", ENOSPC, 61,
       {"OpenRecords", "Lock", "Length", "WriteAt", "Unlock"}},
      {"Unlock", EBADF, 52,
       {"OpenRecords", "Lock", "Length", "WriteAt", "Unlock"}},
      {"Close", ENOSPC, 61,
       {"OpenRecords", "Lock", "Length", "WriteAt", "Unlock", "Close"}},
  };
  for (const Case& c : cases) {
    // Overwrites the recorder in place, which clears the calls of the previous case and arms the
    // next failure.
    rec = Recorder{{}, c.failing, c.error};
    // The 7 given here is the location the failure report must carry.
    Trap trap(7);
    try {
      Ask({"Will this work?"});
      ADD_FAILURE() << c.failing << ": no failure report";
    } catch (const FailureReport& report) {
      EXPECT_EQ(report.code, c.code) << c.failing;
      EXPECT_EQ(report.location, 7) << c.failing;
    }
    EXPECT_EQ(rec.calls, c.calls) << c.failing;
  }
}

// Append before Open must fail with 52, and a second Open with 55. Neither may disturb the log:
// the first Open still works, and the refused question leaves no record.
TEST_F(QuestionLogTest, MisuseIsReported) {
  QuestionLog log;
  try {
    log.Append("Before the log is open?");
    ADD_FAILURE() << "append to a closed log";
  } catch (const FailureReport& report) {
    EXPECT_EQ(report.code, 52);
  }
  log.Open();
  try {
    log.Open();
    ADD_FAILURE() << "second open";
  } catch (const FailureReport& report) {
    EXPECT_EQ(report.code, 55);
  }
  log.Close();
  // Closing again finds no file and must return without a report.
  log.Close();
  EXPECT_EQ(Log(), "");
}

}  // namespace
