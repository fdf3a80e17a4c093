#ifndef QUORVANE_BASE_FAILURE_H_
#define QUORVANE_BASE_FAILURE_H_

#include <cstdint>
#include <string>

// The door's one failure path. A failing file, device, conversion or memory
// operation becomes a FailureReport (code and location number) that unwinds
// to the top of the program, where ErrorHandler reports it. The location is
// the one of the innermost Trap in force when the failure happened.

struct FailureReport {
  int16_t code;
  int16_t location;
  // What the door was doing, as the innermost Doing in force named it ("" when
  // none did).
  std::string doing = "";
};

// Thrown by the routines that end the program (EndSession, ErrorHandler and
// the start-up's own stops); main catches it and exits with code 0.
struct ProgramEnd {};

// Names the location of the code that runs while it lives; restores the
// previous location when it goes.
class Trap {
 public:
  explicit Trap(int16_t location);
  ~Trap();
  Trap(const Trap&) = delete;
  Trap& operator=(const Trap&) = delete;

 private:
  int16_t previous_;
};

int16_t CurrentLocation();

// Names, in words, what the door does while it lives, for the failure
// reports made meanwhile: an operation and what it works on, as the door
// names it ("read the drop file /BBS/NODE1/DOOR.SYS"). Restores the
// previous one when it goes. Each thread has its own (the door has one;
// tests run writers side by side).
class Doing {
 public:
  explicit Doing(std::string what);
  ~Doing();
  Doing(const Doing&) = delete;
  Doing& operator=(const Doing&) = delete;

 private:
  std::string previous_;
};

// Throws a FailureReport of `code` at the current location.
[[noreturn]] void Fail(int16_t code);

// Throws the failure report for an errno value (0 does nothing).
void FailOnErrno(int err);

// The door's code for an errno value: ENOENT 53 "File not found", ENOSPC 61
// "Disk Full", EACCES 70 "Permission denied" and so on.
int16_t CodeForErrno(int err);
// The same for a device that cannot be opened (the caller's line): no errno
// or a missing device is 68 "Device unavailable".
int16_t CodeForDeviceErrno(int err);

// The message shown for a code, "Undefined error" for unknown ones.
const char* MessageForCode(int code);
// What a code means, in plain lower-case words for the sysop's log ("no
// such file" for 53); the message itself for codes with no words of their
// own.
std::string WordsForCode(int code);

// Runs `body` and turns what the C++ library throws (std::bad_alloc,
// std::length_error, std::out_of_range ...) into failure reports of the
// current location. FailureReport and ProgramEnd pass through.
template <typename F>
void Trapped(F&& body);

// The conversions of drop files, the configuration and the command tail:
// the longest leading decimal number of the text (leading blanks skipped,
// optional sign, digits, decimal point, exponent), 0 when there is none.
double NumberValue(const std::string& text);
// Rounded to the nearest whole number, halves to the even neighbour; a value
// outside 16 or 32 bits fails with code 6 ("Overflow").
int16_t ToInt16(double value);
int32_t ToInt32(double value);
inline int16_t IntValue(const std::string& text) { return ToInt16(NumberValue(text)); }
inline int32_t LongValue(const std::string& text) { return ToInt32(NumberValue(text)); }

// Implementation of Trapped.
void FailForCurrentException();
template <typename F>
void Trapped(F&& body) {
  try {
    body();
  } catch (const FailureReport&) {
    throw;
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    FailForCurrentException();
  }
}

#endif  // QUORVANE_BASE_FAILURE_H_
