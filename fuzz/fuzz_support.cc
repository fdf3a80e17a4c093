#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "dropfiles/dispatch.h"
#include "testing/drop_test_lines.h"
#include "base/session_record.h"
#include "testing/record_builder.h"

namespace fuzz {

platform::FakePlatform& Fake() {
  static platform::FakePlatform fake;
  return fake;
}

void NextInput() {
  platform::FakePlatform& f = Fake();
  ResetSession();
  f.clock.Set(2026, 7, 3, 14, 20, 0);
  f.clock.on_sleep = nullptr;
  f.line.Close();
  f.line.sent.clear();
  f.line.input.clear();
  f.line.carrier = true;
  f.line.port = -1;
  f.line.opens = f.line.closes = 0;
  f.line.redirect.clear();
  f.line.redirect_telnet = false;
  f.console.keys.clear();
  f.screen = platform::Screen();
  f.system.tail.clear();
  f.system.env.clear();
  f.system.waits = 0;
  f.system.waited = 0;
  platform::ClearCarrierEvent();
}

std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void UnexpectedException(const char* stage) {
  std::string what = std::string(stage) + ": unexpected exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what += std::string(" (") + e.what() + ")";
  } catch (...) {
  }
  Finding(what);
}

void CheckFailure(const char* stage, const Outcomes& allowed,
                  const FailureReport& f) {
  bool known_location = false;
  for (int16_t location : allowed.locations) {
    if (f.location == location) known_location = true;
  }
  std::string report = std::string(stage) + ": failure report code " +
                       std::to_string(f.code) + " at location " +
                       std::to_string(f.location);
  if (!known_location) Finding(report + " (not a location of this stage)");
  if (std::string(MessageForCode(f.code)) == "Undefined error") {
    Finding(report + " (a code without a message)");
  }
}

void CheckNoTrapLeft(const char* stage) {
  if (CurrentLocation() != 0) {
    Finding(std::string(stage) + ": location " +
            std::to_string(CurrentLocation()) + " still in force");
  }
}

void Trace(const char* stage, Ended ended, const FailureReport* f) {
  static const bool trace = std::getenv("QUORVANE_FUZZ_TRACE") != nullptr;
  if (!trace) return;
  if (ended == Ended::kFailed) {
    std::fprintf(stderr, "%s: failure report code %d at location %d\n", stage,
                 f->code, f->location);
  } else {
    std::fprintf(stderr, "%s: %s\n", stage,
                 ended == Ended::kReturned ? "returned" : "ProgramEnd");
  }
}

void ReadAndWriteBack(const ReaderCase& c, void (*read)()) {
  Session.DropPath = c.path;
  if (Expect("read", c.read, read) != Ended::kReturned) return;
  if (Session.DropKind != c.kind) {
    Finding("read returned with DropKind " + std::to_string(Session.DropKind));
  }
  Session.MinutesLeftNow = Session.MinutesLeft;
  Expect("write back", c.write, WriteDropFile);
}

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  return CrLfFile(lines);
}

using testing_support::Record;

}  // namespace

std::string SampleDoorSys() { return Lines(::SampleDoorSys()); }

std::string SampleCallInfo() {
  return Lines({"MARTHA QUILLON",
                "3",
                "BRANDT FALLS, OR",
                "110",
                "45",
                "COLOR",
                "OWL7NEST",
                "117",
                "15",
                "60",
                "14:05 12-31-93",
                "1,2,3",
                "2",
                "2048",
                "150",
                "0",
                "503-555-0142",
                "12/20/93",
                "N",
                "Z",
                "12/20/93",
                "42",
                "24",
                "0",
                "12",
                "34",
                "8",
                "REMOTE",
                "COM2:",
                "04/01/61",
                "38400",
                "Y",
                "14400/ARQ/V42BIS/MNP",
                "0",
                "3",
                "N"});
}

std::string SampleChainTxt() {
  return Lines({"117",
                "MQ",
                "MARTHA QUILLON",
                "",
                "33",
                "F",
                "1520.00",
                "12/20/93",
                "80",
                "25",
                "110",
                "0",
                "0",
                "1",
                "1",
                "2700.00",
                "C:\\BBS\\GFILES\\",
                "C:\\BBS\\DATA\\",
                "SYSOP.LOG",
                "14400",
                "2",
                "THE WHISPERING LOFT",
                "TOBIAS REN",
                "50700.00",
                "900.00",
                "1024",
                "12",
                "4096",
                "34"});
}

std::string SampleDorinfo() {
  return Lines({"THE WHISPERING LOFT", "TOBIAS", "REN", "COM2",
                "14400 BAUD,N,8,1", " 0", "MARTHA", "QUILLON",
                "BRANDT FALLS, OR", "1", " 110", " 45"});
}

std::string SampleSfDoors() {
  return Lines({"117",
                "MARTHA QUILLON",
                "OWL7NEST",
                "MARTHA",
                "2400",
                "2",
                "45",
                "1520",
                "C:\\BBS\\",
                "TRUE",
                "110",
                "12",
                "34",
                "60",
                "50700",
                "15",
                "FALSE",
                "FALSE",
                "TRUE",
                "0",
                "TRUE",
                "0",
                "FALSE",
                "3",
                "0",
                "2",
                "0",
                "150",
                "1024",
                "4096",
                "503-555-0142",
                "BRANDT FALLS, OR"});
}

std::string SampleUserInfo() {
  return Lines({"Martha J. Quillon", "14400", "Y", "Y", "N", "09:41:27", "1",
                "45", "", "", "", "", "", "", "Quill", "", "", "", "12/22/93"});
}

std::string SampleGtUser() {
  return "5 MARTHA QUILLON 117 19200,2400 ANSI 12/20/93 60 45 14:05\r\n";
}

std::string SampleDoor32Sys() {
  return Lines({"2", "5", "38400", "Night Owl 2.1", "17", "Martha Quillon",
                "Owl", "110", "45", "1", "3"});
}

std::string SampleBbsdevDrp() {
  return Lines({"1.0", "socket", "5", "Owl", "17", "80", "25", "Y", "N", "",
                "2026-07-03T15:05:00+02:00", "UTF-8", "en-US", "Night Owl 2.1",
                "Night Owl BBS", "Tobias Ren", "110", "3", "N"});
}

std::string SampleTriBbs() {
  return Lines({"231", "Dale Orrin", "BRAMBLE", "50", "N", "Y", "87",
                "(555)555-0117", "Kettering, OH", "07/14/70", "2", "1", "2400",
                "19200", "N", "Y", "Orrin's Nest", "Leland Voss"});
}

std::string SamplePcboardSys() {
  return Record(128)
      .Text(0, 2, "-1")
      .Text(2, 2, " 0")
      .Text(4, 2, " 0")
      .Text(6, 2, "-1")
      .Text(8, 1, "X")
      .Text(9, 2, "-1")
      .Text(11, 1, "Y")
      .Text(12, 1, "C")
      .Text(13, 5, "38400")
      .Text(18, 5, " 9600")
      .Int(23, 3)
      .Text(25, 15, "MARTHA")
      .Text(40, 12, "OWL7NEST")
      .Int(52, 1205)
      .Int(54, 14)
      .Text(56, 5, "20:05")
      .Int(61, 60)
      .Int(63, 100)
      .Code(65, 2)
      .Text(80, 4, " 12 ")
      .Text(84, 25, "MARTHA QUILLON")
      .Int(109, 35)
      .Code(111, 3)
      .Text(125, 1, "2")
      .bytes();
}

std::string SamplePcboardDat(int lines, const std::string& user_file) {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    text += n == 29 ? user_file + "   " : "LINE " + std::to_string(n);
    text += "\r\n";
  }
  return text;
}

std::string SampleUserFile() {
  std::string file;
  for (int n = 1; n <= 4; ++n) {
    Record r(400);
    if (n == 3) {
      r.Text(25, 24, "BRANDT FALLS, OR")
          .Text(61, 13, "503-555-0199")
          .Text(74, 13, "503-555-0142")
          .Text(87, 6, "931231")
          .Text(98, 1, "N")
          .Text(99, 1, "Z")
          .Text(101, 6, "940110")
          .Code(107, 110)
          .Int(108, 42)
          .Code(110, 23)
          .Int(111, 7)
          .Int(113, 1234)
          .Text(123, 30, "LIKES THE ORACLE")
          .Int(183, 12)
          .Text(185, 6, "941231");
    } else {
      r.Text(25, 24, "RECORD " + std::to_string(n))
          .Text(101, 6, "OTHER" + std::to_string(n));
    }
    file += r.bytes();
  }
  return file;
}

std::string SampleUsersSys() {
  return Record(258)
      .Code(39, 0)
      .NulText(40, 26, "MARTHA J QUILLON")
      .NulText(66, 25, std::string(2, '\0') + "SALEM, OR")
      .NulText(91, 13, "OWL7NEST")
      .Text(104, 14, "503-555-0101")
      .Text(118, 14, "503-555-0102")
      .Text(134, 6, "19:58 ")
      .Code(140, 1)
      .Text(141, 1, "G")
      .Int(145, 120)
      .Int(147, 43)
      .Code(149, 24)
      .Int(150, 8)
      .Int(152, 1235)
      .NulText(158, 31, std::string("LIKES\0THE ORACLE", 16))
      .Int(220, 40)
      .bytes();
}

}  // namespace fuzz
