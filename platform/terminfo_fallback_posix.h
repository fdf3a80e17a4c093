#ifndef QUORVANE_PLATFORM_TERMINFO_FALLBACK_POSIX_H_
#define QUORVANE_PLATFORM_TERMINFO_FALLBACK_POSIX_H_

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// A terminal description the program carries, in the compiled form the
// terminal library reads from its database (the same on every machine).
struct BuiltInTerminfo {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

// xterm, linux, screen and vt100, ended by an entry whose name is null.
// Generated at build time from the build machine's own entries.
extern const BuiltInTerminfo kBuiltInTerminfo[];

// The built-in description nearest to terminal type `type` ($TERM): xterm
// for xterm*, linux for linux*, screen for screen* and tmux*, vt100 for any
// other. Never null.
const BuiltInTerminfo& NearestBuiltInTerminfo(const std::string& type);

// Whether a sound compiled description of terminal type `type` lies where
// the terminal library looks for one: TERMINFO, ~/.terminfo, each of
// TERMINFO_DIRS (an empty one standing for the system's), then the
// system's /etc/terminfo, /lib/terminfo and /usr/share/terminfo, under the
// type's first letter or that letter in hex. Sound: a regular file with the
// library's magic number whose header's sizes fit in it. A cheap look
// (no description is read but its header) that may spare asking the
// library itself; a type whose name could leave the directory ("..", a
// '/') is never found.
bool DescriptionOnDisk(const std::string& type);

// Whether the terminal library finds a description for a terminal type. It
// is asked while TERMINFO may name the fallback's directory.
using TerminfoKnown = std::function<bool(const std::string& type)>;

// The description a terminal of type `type` is opened with, for the
// lifetime of this object (open the terminal within it).
//
// Where `known` finds `type` (the machine's own description, from its
// database, TERMINFO, TERMINFO_DIRS or ~/.terminfo), nothing is changed and
// Type() is `type`. Otherwise the nearest built-in description is written
// into a private temporary directory (mode 0700, under TMPDIR, else /tmp),
// TERMINFO names that directory, and Type() is the built-in's name. Type()
// is "" for an empty `type`, and where no directory can be made or the
// library does not take the description from it.
//
// The destructor puts TERMINFO back as it was (set to its value, or unset)
// and removes the directory: the library keeps a description in memory once
// it has read it, and what runs later (the sysop's shell) sees the
// environment the door was given.
class TerminfoFallback {
 public:
  TerminfoFallback(const std::string& type, const TerminfoKnown& known);
  ~TerminfoFallback();
  TerminfoFallback(const TerminfoFallback&) = delete;
  TerminfoFallback& operator=(const TerminfoFallback&) = delete;

  const std::string& Type() const { return type_; }
  // The temporary directory while it exists; "" when none was made.
  const std::string& Directory() const { return dir_; }

 private:
  bool Write(const BuiltInTerminfo& entry);
  void Remove();

  std::string type_, dir_;
  const BuiltInTerminfo* entry_ = nullptr;  // the one written into dir_
  bool changed_terminfo_ = false, had_terminfo_ = false;
  std::string old_terminfo_;
};

}  // namespace platform

#endif  // QUORVANE_PLATFORM_TERMINFO_FALLBACK_POSIX_H_
