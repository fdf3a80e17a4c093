#ifndef QUORVANE_FUZZ_FUZZ_SUPPORT_H_
#define QUORVANE_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "testing/fake_platform.h"

// What every fuzz target of the door shares: one set of fakes for the whole
// process, the reset between inputs, the check of how a stage of the door
// may end, and the sample files of a BBS that the targets put beside the
// fuzzed one.
//
// The fakes make the temporary directory the current directory for the rest
// of the process: give a fuzz binary absolute paths for its corpus and its
// -artifact_prefix.

namespace fuzz {

// The process's fakes, installed on first use.
platform::FakePlatform& Fake();

// Readies the fakes for the next input: Session zeroed, the clock at
// 14:20:00 on 07-03-2026 with no sleep hook, the line closed with its carrier
// up and nothing queued or sent, no local keys, a fresh local screen, no
// command tail or environment, the carrier-loss event cleared. Files in the
// temporary directory are left as they are.
void NextInput();

std::string Bytes(const uint8_t* data, size_t size);

// Reports a fault of the door on this input and aborts, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] void Finding(const std::string& what);

// The ends a stage of the door may come to besides returning: a failure
// report from one of `locations` (with a code the door has a message for),
// and ProgramEnd when `may_end`.
struct Outcomes {
  std::vector<int16_t> locations;
  bool may_end = false;
};

enum class Ended { kReturned, kFailed, kProgramEnd };

// Runs `body` and gives how it ended. Any other end (a failure report from
// elsewhere or of an unknown code, a ProgramEnd that is not allowed, any
// other exception) is a Finding naming `stage`. A Trap left in force
// afterwards is one too. With QUORVANE_FUZZ_TRACE set in the environment
// each end is printed on standard error (to see where the seeds go).
template <typename F>
Ended Expect(const char* stage, const Outcomes& allowed, F&& body);

// A drop-file reader run the way start-up runs it, and then the session's
// end writing the drop file back (with the minutes left as read). `kind` is
// the DropKind a read that returns must have set; `write` the ends the
// write-back may come to.
struct ReaderCase {
  const char* path;  // Session.DropPath
  int16_t kind;
  Outcomes read;
  Outcomes write;
};
void ReadAndWriteBack(const ReaderCase& c, void (*read)());

// Sample files, as a BBS leaves them for one remote caller.
std::string SampleDoorSys();
std::string SampleCallInfo();
std::string SampleChainTxt();
std::string SampleDorinfo();
std::string SampleSfDoors();
std::string SampleUserInfo();
std::string SampleGtUser();
std::string SampleTriBbs();
std::string SampleDoor32Sys();
std::string SampleBbsdevDrp();
// PCBOARD.SYS (128 bytes) for the caller in record 3 of the user file.
std::string SamplePcboardSys();
// PCBOARD.DAT of `lines` lines naming `user_file` on its line 29.
std::string SamplePcboardDat(int lines, const std::string& user_file);
// A user file of four 400-byte records, the caller in record 3.
std::string SampleUserFile();
// USERS.SYS (258 bytes) of the same caller.
std::string SampleUsersSys();

// Implementation of Expect.
[[noreturn]] void UnexpectedException(const char* stage);
void CheckFailure(const char* stage, const Outcomes& allowed,
                  const FailureReport& f);
void CheckNoTrapLeft(const char* stage);
void Trace(const char* stage, Ended ended, const FailureReport* f);

template <typename F>
Ended Expect(const char* stage, const Outcomes& allowed, F&& body) {
  Ended ended = Ended::kReturned;
  try {
    body();
  } catch (const FailureReport& f) {
    Trace(stage, Ended::kFailed, &f);
    CheckFailure(stage, allowed, f);
    ended = Ended::kFailed;
  } catch (const ProgramEnd&) {
    Trace(stage, Ended::kProgramEnd, nullptr);
    if (!allowed.may_end) Finding(std::string(stage) + ": ProgramEnd");
    ended = Ended::kProgramEnd;
  } catch (...) {
    UnexpectedException(stage);
  }
  if (ended == Ended::kReturned) Trace(stage, ended, nullptr);
  CheckNoTrapLeft(stage);
  return ended;
}

}  // namespace fuzz

#endif  // QUORVANE_FUZZ_FUZZ_SUPPORT_H_
