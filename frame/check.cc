#include "frame/check.h"

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/session_record.h"
#include "base/text.h"
#include "frame/error_handler.h"
#include "frame/session_end.h"
#include "frame/startup.h"
#include "platform/dry_run.h"
#include "terminal/charset.h"

namespace {

// The error log ErrorHandler appends to.
const char kErrorLog[] = "VLMRCH.ERR";
const char kSysopPrefix[] = "quorvane: ";

std::string WithoutPrefix(const std::string& words) {
  const size_t n = sizeof kSysopPrefix - 1;
  return words.compare(0, n, kSysopPrefix) == 0 ? words.substr(n) : words;
}

// The directory part of a Linux path: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* KindName(int kind) {
  switch (kind) {
    case kPcboardSysKind:
      return "PCBOARD.SYS";
    case kUsersSysKind:
      return "USERS.SYS";
    case kDoorSysKind:
      return "DOOR.SYS";
    case kCallInfoKind:
      return "CALLINFO.BBS";
    case kChainTxtKind:
      return "CHAIN.TXT";
    case kDorinfoKind:
      return "DORINFOx.DEF";
    case kSfDoorsKind:
      return "SFDOORS.DAT";
    case kUserInfoKind:
      return "USERINFO.DAT with the DOOR.SYS beside it";
    case kGtUserKind:
      return "GTUSER.BBS";
    case kTriBbsKind:
      return "TRIBBS.SYS";
    case kBbsdevDrpKind:
      return "BBSDEV.DRP";
    case kDoor32SysKind:
      return "DOOR32.SYS";
    default:
      return "of no known kind";
  }
}

// How the session end writes the drop file of `kind` back.
enum class WriteBack { kNone, kInPlace, kBeside };
WriteBack WriteBackOf(int kind) {
  switch (kind) {
    case kChainTxtKind:
    case kGtUserKind:
    case kDoor32SysKind:
      return WriteBack::kNone;
    case kPcboardSysKind:
    case kUsersSysKind:
      return WriteBack::kInPlace;
    default:
      return WriteBack::kBeside;
  }
}

std::string ErrnoWords(int err) { return WordsForCode(CodeForErrno(err)); }

class Check {
 public:
  Check(const std::string& tail, const platform::Services& real,
        platform::SetupProbe& probe, const DoorFiles& door)
      : probe_(probe),
        door_(door),
        clock_(real.clock),
        system_(real.system, tail, &clock_),
        files_(real.files),
        line_(real.line),
        saved_(platform::Installed()) {
    platform::Install(platform::Services{&clock_, &line_, &console_, &files_,
                                         &system_, &screen_});
  }
  ~Check() { platform::Install(saved_); }

  CheckReport Run();

 private:
  void Say(const std::string& name, const std::string& value) {
    report_.lines.push_back(name + ": " + value);
  }
  void Fault(const std::string& words) {
    if (fault_.empty()) fault_ = words;
  }
  // "(found as /abs/path)" for a file the lookup finds, "(not found)".
  std::string Found(const std::string& dos_path);

  bool Read();
  void Configuration();
  void DropFile();
  void Caller();
  void LineAndConsole();
  void Charset();
  void Screens();
  void WriteAccess();
  // Write access to the file `dos_path`, or to its directory when it is
  // not there, said as `name`.
  void FileWriteAccess(const std::string& name, const std::string& dos_path);

  platform::SetupProbe& probe_;
  const DoorFiles& door_;
  platform::DryRunClock clock_;
  platform::DryRunSystem system_;
  platform::DryRunFiles files_;
  platform::DryRunLine line_;
  platform::NullConsole console_;
  platform::Screen screen_;
  platform::Services saved_;

  SessionReading reading_;
  CheckReport report_;
  std::string fault_;
};

std::string Check::Found(const std::string& dos_path) {
  if (!files_.CanRead(dos_path)) return "(not found)";
  return "(found as " + probe_.Absolute(files_.Resolve(dos_path)) + ")";
}

bool Check::Read() {
  try {
    ReadSession(&reading_);
    return true;
  } catch (const FailureReport& failure) {
    Fault(WithoutPrefix(FailureInWords(failure)));
  } catch (const ProgramEnd&) {
    // The reading's own stops (no configuration named, a drop file of no
    // known kind) say why in the sysop's log.
    const std::vector<std::string>& logged = system_.logged();
    Fault(logged.empty() ? "the door would stop here"
                         : WithoutPrefix(logged.back()));
  }
  return false;
}

void Check::Configuration() {
  if (LocalCommandTail()) {
    Say("configuration", "none: LOCAL, the sysop's own session");
    return;
  }
  const std::string& path = reading_.config_path;
  if (path.empty()) {
    Say("configuration", "none named");
    return;
  }
  Say("configuration", path + " " + Found(path));
  for (int n = 1; n <= reading_.config.count(); ++n) {
    Say("configuration line " + Decimal(n), reading_.config[n]);
  }
}

void Check::DropFile() {
  const std::string& path = Session.DropPath;
  if (path.empty()) return;
  std::string words =
      path + " " + Found(path) + ", " + KindName(Session.DropKind);
  Say("drop file", words);
  // A drop file that says what each of its fields gave the door.
  for (const std::string& note : Session.DropFileNotes) {
    Say("drop file line", note);
  }
}

void Check::Caller() {
  const SessionRecord& s = Session;
  std::string words = s.UserName + " (first name " + s.FirstName + "), level " +
                      Decimal(s.SecurityLevel) + ", " + Decimal(s.MinutesLeft) +
                      " minutes left, " +
                      (s.AnsiOn != 0 ? "ANSI"
                                     : "ANSI if the caller's terminal answers "
                                       "the door's probe") +
                      ", node " + Decimal(s.NodeNumber);
  if (s.LocalMode == 1) words += ", a local session";
  Say("caller", words);
}

void Check::LineAndConsole() {
  const SessionRecord& s = Session;
  int console_mode = 0;  // the line open
  std::string name;
  if (s.LocalMode == 1) {
    if (LocalCommandTail()) {
      Say("line", "none: LOCAL on the command line");
      console_mode = platform::Console::kNoLine;
    } else {
      Say("line",
          "none: the drop file calls the session local and standard input "
          "is no terminal, socket or pipe");
      console_mode = platform::Console::kNoLineNamed;
    }
  } else {
    int port = s.ComPort;
    name = line_.NameOf(port);
    std::string variable = "VELMARCH_COM" + Decimal(port);
    std::string why;
    if (reading_.caller_on_stdio) {
      why =
          "the drop file calls the session local and standard input is a "
          "terminal, a socket or a pipe";
    } else if (!line_.redirected().empty()) {
      why = std::string("the handle the drop file gives") +
            (line_.redirected_telnet() ? ", telnet" : "");
    } else if (port <= 0) {
      why = "the null port";
    } else if (!system_.GetEnv(variable).empty()) {
      why = variable;
    } else if (name == "stdio") {
      why = variable +
            " unset, standard input is a terminal, a socket or a "
            "pipe";
    } else {
      why = variable +
            " unset, no terminal, socket or pipe on standard "
            "input";
    }
    platform::LineFacts facts = probe_.Line(name);
    // A redirected line is the line whatever the port.
    std::string label = port > 0 && line_.redirected().empty()
                            ? "COM" + Decimal(port) + " = "
                            : "";
    Say("line", label + (name.empty() ? "none" : name) + " (" + why +
                    "): " + facts.what);
    if (facts.err != 0) {
      FailureReport failure{CodeForDeviceErrno(facts.err), CurrentLocation(),
                            OpeningTheLine()};
      Fault(WithoutPrefix(FailureInWords(failure)));
      console_mode = platform::Console::kLineUnopened;
    } else if (!facts.problem.empty()) {
      Fault("the caller's line " + (name.empty() ? "" : name + ": ") +
            facts.problem);
    }
  }
  report_.line_name = name;

  platform::ConsoleChoice choice = probe_.Console(name, console_mode);
  Say("console", choice.take ? choice.why : "none, headless: " + choice.why);
  std::string setting = system_.GetEnv("VELMARCH_CONSOLE");
  if (!choice.take && !setting.empty() && setting != "none") {
    Fault("VELMARCH_CONSOLE names " + setting +
          ", which the door would not draw on: " + choice.why);
  }
}

void Check::Charset() {
  std::string value = system_.GetEnv("VELMARCH_CHARSET");
  bool known = true;
  int16_t set = CharsetFromName(value, &known);
  std::string source =
      value.empty() ? "VELMARCH_CHARSET unset" : "VELMARCH_CHARSET=" + value;
  if (!known) {
    Say("character set", "cp437 (" + source + ", no character set known)");
    Fault(source +
          " names no character set the door knows (cp437, utf8, auto): the "
          "door would use cp437");
    return;
  }
  std::string words = set == kCharsetUtf8   ? "utf8"
                      : set == kCharsetAuto ? "auto"
                                            : "cp437";
  words += " (" + source + ")";
  if (set == kCharsetAuto) words += ": a probe at the visit decides";
  Say("character set", words);
}

void Check::Screens() {
  std::string words;
  std::vector<std::string> missing;
  for (const std::string& screen : door_.screens) {
    if (!words.empty()) words += ", ";
    words += screen + " " + Found(screen);
    if (!files_.CanRead(screen)) missing.push_back(screen);
  }
  Say("screens", words);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    Fault("cannot read the screen" +
          std::string(missing.size() > 1 ? "s " : " ") + list +
          " in the door directory " + probe_.Absolute("."));
  }
}

void Check::FileWriteAccess(const std::string& name,
                            const std::string& dos_path) {
  std::string path = probe_.Absolute(files_.Resolve(dos_path));
  int err = probe_.WriteAccess(path);
  if (err != ENOENT) {
    Say(name, path + (err == 0 ? ", writable" : ", " + ErrnoWords(err)));
    if (err != 0) Fault("cannot write " + path + ": " + ErrnoWords(err));
    return;
  }
  std::string dir = DirectoryOf(path);
  err = probe_.WriteAccess(dir);
  Say(name, "not there yet; its directory " + dir +
                (err == 0 ? " is writable" : ": " + ErrnoWords(err)));
  if (err != 0) {
    Fault("cannot make " + path + " in " + dir + ": " + ErrnoWords(err));
  }
}

void Check::WriteAccess() {
  const std::string& drop = Session.DropPath;
  if (!drop.empty() && !LocalCommandTail()) {
    std::string path = probe_.Absolute(files_.Resolve(drop));
    switch (WriteBackOf(Session.DropKind)) {
      case WriteBack::kNone:
        Say("drop file's directory",
            std::string("not written: the door only reads ") +
                KindName(Session.DropKind));
        break;
      case WriteBack::kInPlace:
        FileWriteAccess("drop file written in place", drop);
        break;
      case WriteBack::kBeside: {
        // The new drop file is written beside the old one and renamed
        // over it.
        std::string dir = DirectoryOf(path);
        int err = probe_.WriteAccess(dir);
        Say("drop file's directory",
            dir + (err == 0 ? ", writable" : ", " + ErrnoWords(err)));
        if (err != 0) {
          Fault("cannot write the drop file back in " + dir + ": " +
                ErrnoWords(err));
        }
        break;
      }
    }
  }
  for (const std::string& file : door_.written) FileWriteAccess(file, file);
  FileWriteAccess(kErrorLog, kErrorLog);
}

CheckReport Check::Run() {
  bool read = Read();
  Configuration();
  DropFile();
  if (read) {
    Caller();
    LineAndConsole();
  } else {
    report_.line_name = line_.NameOf(std::max<int>(Session.ComPort, 1));
  }
  Charset();
  Screens();
  WriteAccess();
  report_.refused_writes = files_.refused();
  report_.line_opens = line_.opens();
  for (const std::string& path : report_.refused_writes) {
    Fault("the reading tried to write " + path);
  }
  report_.ok = fault_.empty();
  report_.lines.push_back(report_.ok ? "ok" : "fault: " + fault_);
  return report_;
}

}  // namespace

CheckReport RunCheck(const std::string& tail, const platform::Services& real,
                     platform::SetupProbe& probe, const DoorFiles& door) {
  Check check(tail, real, probe, door);
  return check.Run();
}
