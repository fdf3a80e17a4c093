// Whole sessions of the door, in-process on the fakes, with the file steps
// failing one at a time: each failure must end in exactly one error-log
// line with the code and location of its stage, exit code 0, the caller's
// line released, and the drop file either the BBS's as it was or the
// door's complete new one.

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/drop_test_lines.h"
#include "dropfiles/pcboard_layout.h"
#include "frame/error_handler.h"
#include "base/failure.h"
#include "base/session_record.h"
#include "game/game.h"
#include "testing/fake_faulty_files.h"
#include "testing/fake_platform.h"

namespace {

using platform::FileFault;
using platform::FileOp;
using platform::FileOpRecord;

void Door() { GameMain(); }

constexpr char kDate[] = "07-03-2026";
constexpr char kAborting[] = "  Aborting.......";
constexpr char kErrorLog[] = "VLMRCH.ERR";
constexpr char kQuestionLog[] = "QORVAN.DAT";
constexpr int kRecord = 46;

// Short ANSI screens: "[s" in the first line makes each go out whole.
const std::map<std::string, std::string> kScreens = {
    {"QORVAN1.ANS", "\x1b[s\x1b[2J\x1b[1;33mQUORVANE\x1b[0m\r\n\x1b[u"},
    {"QORVAN2.ANS", "\x1b[s\x1b[2J1) Ask  2) Leave\r\n\x1b[u"},
    {"QORVAN3.ANS", "\x1b[s\x1b[2JThe oracle says:\r\n\x1b[u"},
};

const char* const kQuestions[] = {"Will it rain tomorrow?",
                                  "Is the cat asleep?", "Shall I call again?"};

// One kind of session: the files the BBS and the sysop leave, and where
// each file's failures are reported.
struct SessionKind {
  std::string name;
  std::map<std::string, std::string> files;  // written before the run
  std::string drop;                          // the drop file written back
  struct Stage {
    std::string path;
    bool writing;
    int16_t location;
  };
  std::vector<Stage> stages;  // other files report at location 0

  int16_t LocationOf(const FileOpRecord& step) const {
    bool writing = step.call == "Replace" || step.call == "WriteInPlace" ||
                   step.call == "Append";
    for (const Stage& stage : stages) {
      if (stage.path == step.path && stage.writing == writing) {
        return stage.location;
      }
    }
    return 0;
  }
};

std::string Config(const std::string& drop) {
  return CrLfFile({drop, "Night Owl BBS", "Tobias", "Ren"});
}

SessionKind DoorSysKind() {
  SessionKind kind{"DOOR.SYS",
                   kScreens,
                   "DOOR.SYS",
                   {{"QRV.CFG", false, 10},
                    {"DOOR.SYS", false, 30},
                    {"DOOR.SYS", true, 9919}}};
  kind.files["QRV.CFG"] = Config("door.sys");
  kind.files["DOOR.SYS"] = CrLfFile(SampleDoorSys());
  return kind;
}

// PCBOARD.SYS with PCBOARD.DAT beside it naming USERS, the user file.
SessionKind PcboardSysKind() {
  namespace sys = pcb_layout::sys;
  namespace user = pcb_layout::user;
  std::string record(sys::kRecordWidth, ' ');
  auto text = [&record](pcb_layout::Field f, const std::string& value) {
    record.replace(f.offset, value.size(), value);
  };
  auto int16 = [&record](pcb_layout::Field f, int value) {
    record[f.offset] = static_cast<char>(value & 0xff);
    record[f.offset + 1] = static_cast<char>((value >> 8) & 0xff);
  };
  text(sys::kDisplay, "-1");
  text(sys::kPrinter, " 0");
  text(sys::kPageBell, " 0");
  text(sys::kCallerAlarm, " 0");
  text(sys::kErrorCorrected, "-1");
  text(sys::kGraphics, "Y");
  text(sys::kLockedBaud, "38400");
  text(sys::kConnectBaud, " 9600");
  int16(sys::kUserRecord, 1);
  text(sys::kFirstName, "MARTHA");
  text(sys::kPassword, "OWL7NEST");
  int16(sys::kLoginMinute, 14 * 60 + 5);
  int16(sys::kMinutesUsed, 15);
  text(sys::kLoginTime, "14:05");
  int16(sys::kTimeAllowed, 75);
  int16(sys::kKBytesAllowed, 100);
  text(sys::kUserName, "MARTHA QUILLON");
  int16(sys::kMinutesLeft, 60);
  record[sys::kNodeNumber.offset] = 1;
  text(sys::kComPort, "1");

  std::string users(user::kRecordWidth, ' ');
  users.replace(user::kLastCallDate.offset, 6, "931231");
  users.replace(user::kLastScanDate.offset, 6, "931220");
  users.replace(user::kExpireDate.offset, 6, "991231");
  for (pcb_layout::Field f : {user::kTimesOn, user::kUploads, user::kDownloads,
                              user::kElapsedMinutes}) {
    users.replace(f.offset, 2, std::string(2, '\0'));
  }

  std::vector<std::string> dat;
  for (int n = 1; n <= pcb_layout::dat::kLinesPcboardSys; ++n) {
    dat.push_back(n == pcb_layout::dat::kUserFileLine
                      ? "USERS"
                      : "LINE " + std::to_string(n));
  }
  SessionKind kind{"PCBOARD.SYS",
                   kScreens,
                   "PCBOARD.SYS",
                   {{"QRV.CFG", false, 10},
                    {"PCBOARD.SYS", false, 50},
                    {"PCBOARD.DAT", false, 60},
                    {"USERS", false, 70},
                    {"PCBOARD.SYS", true, 9921}}};
  kind.files["QRV.CFG"] = Config("pcboard.sys");
  kind.files["PCBOARD.SYS"] = record;
  kind.files["PCBOARD.DAT"] = CrLfFile(dat);
  kind.files["USERS"] = users;
  return kind;
}

// What a session left behind.
struct Outcome {
  int exit = -1;
  std::vector<FileOpRecord> steps, failed;
  std::string drop, error_log, question_log, sent, row20;
  std::set<std::string> names;
  bool line_open = true, port_opened = true;
};

// The caller answers the terminal's cursor query and, once the door has
// taken the answer, types three questions.
struct Caller {
  explicit Caller(platform::FakePlatform* fake) : fake(fake) {}
  void operator()() {
    if (!answered && fake->line.sent.find("\x1b[6n") != std::string::npos) {
      fake->line.Type("\x1b[25;80R");
      answered = true;
    } else if (answered && !typed && fake->line.input.empty()) {
      for (const char* question : kQuestions) {
        fake->line.Type(std::string("1") + question + "\r");
      }
      typed = true;
    }
  }
  platform::FakePlatform* fake;
  bool answered = false, typed = false;
};

// One whole session on fresh files, with `faults` in force.
Outcome RunSession(const SessionKind& kind,
                   const std::vector<FileFault>& faults) {
  platform::FakePlatform fake;
  ResetSession();
  platform::FaultyFileSystem faulty(&fake.files);
  platform::Services services = platform::Installed();
  services.files = &faulty;
  platform::Install(services);

  // The session runs into the next minute: the caller's time left changes.
  fake.clock.Set(2026, 7, 3, 14, 19, 50);
  for (const auto& [name, bytes] : kind.files) fake.WriteFile(name, bytes);
  fake.system.tail = "QRV.CFG";
  Caller caller(&fake);
  fake.clock.on_sleep = [&caller] { caller(); };
  for (const FileFault& fault : faults) faulty.Inject(fault);

  Outcome out;
  out.exit = RunDoor(&Door);
  fake.clock.on_sleep = nullptr;
  out.steps = faulty.steps();
  out.failed = faulty.failed();
  out.drop = fake.ReadFile(kind.drop);
  out.error_log = fake.ReadFile(kErrorLog);
  out.question_log = fake.ReadFile(kQuestionLog);
  out.sent = fake.line.sent;
  out.row20 = fake.screen.RowText(20);
  for (const auto& entry : std::filesystem::directory_iterator(fake.dir)) {
    out.names.insert(entry.path().filename().string());
  }
  out.line_open = fake.line.is_open;
  out.port_opened = Session.PortOpened;
  return out;
}

std::string ErrnoName(int err) {
  switch (err) {
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EACCES: return "EACCES";
    case EWOULDBLOCK: return "EWOULDBLOCK";
  }
  return std::to_string(err);
}

std::string Describe(const FileOpRecord& step) {
  return "step " + std::to_string(step.index) + " (" + step.call + " " +
         step.path + ": " + platform::FileOpName(step.op) + ")";
}

// The errnos each kind of step is failed with.
std::vector<int> ErrnosFor(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return {EIO, EACCES};
    case FileOp::kWrite:
    case FileOp::kFlush: return {EIO, ENOSPC};
    case FileOp::kLock: return {EIO, EWOULDBLOCK};
    default: return {EIO};
  }
}

bool SameStep(const FileOpRecord& a, const FileOpRecord& b) {
  return a.op == b.op && a.call == b.call && a.path == b.path;
}

// The one error-log line of a failure reported today, or "" when the log is
// not one such line.
std::string OnlyLogLine(const std::string& log, int code, int location) {
  std::vector<std::string> lines = CrLfLines(log);
  if (lines.size() != 1) return "";
  const std::string& line = lines[0];
  if (line.size() < 8) return "";
  std::string time = line.substr(line.size() - 8);
  bool clock_like =
      time[2] == ':' && time[5] == ':' && time.substr(0, 3) == "14:";
  return clock_like && line == ErrorLogLine(code, location, kDate, time) ? line
                                                                         : "";
}

// Counts the cases of a test and whether each passed.
class CaseCounter {
 public:
  void Begin() { parts_ = Parts(); }
  void End() {
    ++tried_;
    if (Parts() == parts_) ++passed_;
  }
  std::string Summary() const {
    return "fault cases tried: " + std::to_string(tried_) +
           ", passed: " + std::to_string(passed_);
  }
  int tried() const { return tried_; }

 private:
  static int Parts() {
    return testing::UnitTest::GetInstance()
        ->current_test_info()
        ->result()
        ->total_part_count();
  }
  int parts_ = 0, tried_ = 0, passed_ = 0;
};

class FaultInjectionTest : public testing::Test {
 protected:
  // The clean session, then every step of it failing in turn with each of
  // its errnos, then, for every failure reported, each step of writing the
  // error log failing as well.
  void EveryStepFails(const SessionKind& kind) {
    Outcome clean = RunSession(kind, {});
    ASSERT_EQ(clean.exit, 0);
    ASSERT_TRUE(clean.failed.empty());
    ASSERT_FALSE(clean.steps.empty());
    ASSERT_EQ(clean.error_log, "") << "the clean session reported a failure";
    std::string records;
    for (const char* question : kQuestions) {
      records += question + std::string(kRecord - strlen(question), ' ');
    }
    ASSERT_EQ(clean.question_log, records);
    ASSERT_NE(clean.drop, kind.files.at(kind.drop)) << "nothing written back";
    ASSERT_FALSE(clean.line_open);
    // The fault runs count on the session taking the same steps each time.
    Outcome again = RunSession(kind, {});
    ASSERT_EQ(again.steps.size(), clean.steps.size());
    for (size_t i = 0; i < clean.steps.size(); ++i) {
      ASSERT_TRUE(SameStep(again.steps[i], clean.steps[i])) << i;
    }
    ASSERT_EQ(again.drop, clean.drop);

    // The step that puts the new drop file in place.
    int64_t commit = 0;
    for (const FileOpRecord& step : clean.steps) {
      if (step.path == kind.drop &&
          ((step.call == "Replace" && step.op == FileOp::kRename) ||
           (step.call == "WriteInPlace" && step.op == FileOp::kWrite))) {
        commit = step.index;
      }
    }
    ASSERT_NE(commit, 0);
    steps_ = clean.steps.size();

    for (const FileOpRecord& step : clean.steps) {
      for (int err : ErrnosFor(step.op)) {
        std::string label =
            kind.name + " session, " + Describe(step) + " " + ErrnoName(err);
        counter_.Begin();
        // A screen file that cannot be opened is only "File not found!"; a
        // drop file that cannot be opened is reported as missing.
        bool screen_test = step.call == "CanRead" && kScreens.count(step.path);
        bool reported = !screen_test;
        int16_t code = step.call == "CanRead" ? 53 : CodeForErrno(err);
        int16_t location = kind.LocationOf(step);
        Outcome run = RunSession(kind, {{err, step.index, {}, ""}});
        ASSERT_EQ(run.failed.size(), 1u) << label;
        EXPECT_TRUE(SameStep(run.failed[0], step)) << label;
        for (int64_t i = 0; i < step.index; ++i) {
          ASSERT_TRUE(SameStep(run.steps[i], clean.steps[i])) << label;
        }
        Check(kind, clean, run, reported, code, location,
              !reported || step.index > commit, label);
        counter_.End();
        if (!reported) continue;

        // After a failure the question log is unlocked, and then only the
        // error log is written.
        auto next = run.steps.begin() + step.index;
        while (next != run.steps.end() && next->op == FileOp::kUnlock &&
               next->path == step.path) {
          ++next;
        }
        std::vector<FileOpRecord> after(next, run.steps.end());
        ASSERT_EQ(after.size(), 3u) << label;
        for (const FileOpRecord& log_step : after) {
          EXPECT_EQ(log_step.call, "Append") << label;
          EXPECT_EQ(log_step.path, kErrorLog) << label;
          for (int log_err : {EIO, ENOSPC}) {
            std::string log_label = label + ", then the error log's " +
                                    Describe(log_step) + " " +
                                    ErrnoName(log_err);
            counter_.Begin();
            Outcome broken = RunSession(
                kind,
                {{err, step.index, {}, ""}, {log_err, log_step.index, {}, ""}});
            EXPECT_EQ(broken.failed.size(), 2u) << log_label;
            EXPECT_EQ(broken.steps.size(), log_step.index) << log_label;
            // A close that fails comes after the line was appended.
            bool logged = log_step.op == FileOp::kClose;
            CheckEnd(kind, clean, broken, code, step.index > commit, log_label);
            if (logged) {
              EXPECT_NE(OnlyLogLine(broken.error_log, code, location), "")
                  << log_label << "\n"
                  << broken.error_log;
            } else {
              EXPECT_EQ(broken.error_log, "") << log_label;
            }
            counter_.End();
          }
        }
      }
    }
  }

  // What every run must leave, reported or not.
  void CheckEnd(const SessionKind& kind, const Outcome& clean,
                const Outcome& run, int16_t code, bool new_drop,
                const std::string& label) {
    EXPECT_EQ(run.exit, 0) << label;
    EXPECT_FALSE(run.line_open) << label << ": the line was not released";
    EXPECT_FALSE(run.port_opened) << label;
    if (new_drop) {
      EXPECT_EQ(run.drop, clean.drop) << label << ": not the new drop file";
    } else {
      EXPECT_EQ(run.drop, kind.files.at(kind.drop))
          << label << ": the BBS's drop file was not kept";
    }
    for (const std::string& name : run.names) {
      EXPECT_TRUE(clean.names.count(name) || name == kErrorLog)
          << label << ": left " << name;
    }
    // Whole records only, each one the session asked.
    EXPECT_EQ(run.question_log.size() % kRecord, 0u) << label;
    EXPECT_EQ(clean.question_log.compare(0, run.question_log.size(),
                                         run.question_log),
              0)
        << label;
    if (code != 0) {
      std::string shown = MessageForCode(code) + std::string(kAborting);
      EXPECT_NE(run.row20.find(shown), std::string::npos)
          << label << ": row 20 is \"" << run.row20 << "\"";
      EXPECT_EQ(run.sent.find(kAborting), std::string::npos) << label;
      EXPECT_EQ(run.sent.find(MessageForCode(code)), std::string::npos)
          << label;
    }
  }

  void Check(const SessionKind& kind, const Outcome& clean, const Outcome& run,
             bool reported, int16_t code, int16_t location, bool new_drop,
             const std::string& label) {
    CheckEnd(kind, clean, run, reported ? code : 0, new_drop, label);
    if (reported) {
      EXPECT_NE(OnlyLogLine(run.error_log, code, location), "")
          << label << ": want code " << code << " at " << location
          << ", the log holds\n"
          << run.error_log;
    } else {
      EXPECT_EQ(run.error_log, "") << label;
      EXPECT_EQ(run.question_log, clean.question_log) << label;
    }
  }

  CaseCounter counter_;
  size_t steps_ = 0;  // of the clean session
};

TEST_F(FaultInjectionTest, EveryStepOfADoorSysSession) {
  EveryStepFails(DoorSysKind());
  std::cout << "DOOR.SYS session, " << steps_
            << " file steps: " << counter_.Summary() << std::endl;
  EXPECT_GT(counter_.tried(), 0);
}

TEST_F(FaultInjectionTest, EveryStepOfAPcboardSysSession) {
  EveryStepFails(PcboardSysKind());
  std::cout << "PCBOARD.SYS session, " << steps_
            << " file steps: " << counter_.Summary() << std::endl;
  EXPECT_GT(counter_.tried(), 0);
}

// The disk full for the rest of the session, from the moment a given file
// is written.
TEST_F(FaultInjectionTest, DiskFull) {
  const SessionKind kind = DoorSysKind();
  Outcome clean = RunSession(kind, {});
  struct Case {
    const char* name;
    std::vector<FileFault> faults;
    int16_t code, location;
    bool logged;
    size_t questions;  // records in QORVAN.DAT
  } cases[] = {
      {"every write fails", {{ENOSPC, 0, FileOp::kWrite, ""}}, 61, 0, false, 0},
      {"the drop file's write",
       {{ENOSPC, 0, FileOp::kWrite, "DOOR.SYS"}},
       61,
       9919,
       true,
       3},
      {"the drop file's flush",
       {{ENOSPC, 0, FileOp::kFlush, "door.sys"}},
       61,
       9919,
       true,
       3},
      {"the drop file's and the error log's writes",
       {{ENOSPC, 0, FileOp::kWrite, "DOOR.SYS"},
        {ENOSPC, 0, FileOp::kWrite, kErrorLog}},
       61,
       9919,
       false,
       3},
      {"the question log's write",
       {{ENOSPC, 0, FileOp::kWrite, kQuestionLog}},
       61,
       0,
       true,
       0},
      {"the question log's and the error log's writes",
       {{ENOSPC, 0, FileOp::kWrite, kQuestionLog},
        {ENOSPC, 0, FileOp::kWrite, kErrorLog}},
       61,
       0,
       false,
       0},
      {"the error log cannot be opened after the question log failed",
       {{EIO, 0, FileOp::kWrite, kQuestionLog},
        {EACCES, 0, FileOp::kOpen, kErrorLog}},
       57,
       0,
       false,
       0},
  };
  for (const Case& c : cases) {
    counter_.Begin();
    Outcome run = RunSession(kind, c.faults);
    CheckEnd(kind, clean, run, c.code, false, c.name);
    if (c.logged) {
      EXPECT_NE(OnlyLogLine(run.error_log, c.code, c.location), "")
          << c.name << "\n"
          << run.error_log;
    } else {
      EXPECT_EQ(run.error_log, "") << c.name;
    }
    EXPECT_EQ(run.question_log.size(), c.questions * kRecord) << c.name;
    counter_.End();
  }
  std::cout << "disk full: " << counter_.Summary() << std::endl;
}

}  // namespace
