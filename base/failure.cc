#include "base/failure.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace {
int16_t g_location = 0;
// Per thread: tests run writers side by side.
thread_local std::string g_doing;
}

Trap::Trap(int16_t location) : previous_(g_location) { g_location = location; }
Trap::~Trap() { g_location = previous_; }

int16_t CurrentLocation() { return g_location; }

Doing::Doing(std::string what) : previous_(std::move(g_doing)) {
  g_doing = std::move(what);
}
Doing::~Doing() { g_doing = std::move(previous_); }

void Fail(int16_t code) { throw FailureReport{code, g_location, g_doing}; }

void FailOnErrno(int err) {
  if (err != 0) Fail(CodeForErrno(err));
}

int16_t CodeForDeviceErrno(int err) {
  return err == 0 || err == ENOENT ? 68 : CodeForErrno(err);
}

int16_t CodeForErrno(int err) {
  switch (err) {
    case ENOENT: return 53;
    case ENOTDIR: return 76;
    case EBADF: return 52;
    case ENOMEM: return 7;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK: return 70;
    case EEXIST: return 58;
    case ENAMETOOLONG:
    case EINVAL: return 64;
    case EISDIR:
    case ELOOP: return 75;
    case ENXIO:
    case ENODEV: return 68;
    case ETIMEDOUT: return 24;
    case EMFILE:
    case ENFILE: return 67;
    case EIO:
    default: return 57;
  }
}

const char* MessageForCode(int code) {
  switch (code) {
    case 2: return "Syntax Error";
    case 5: return "Illegal Function Call";
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate Definition";
    case 11: return "Division by Zero";
    case 13: return "Type Mismatch";
    case 14: return "Out of String Space";
    case 24: return "Device Timeout";
    case 52: return "Bad File Number";
    case 53: return "File not found";
    case 54: return "Bad File Mode";
    case 55: return "File already OPEN";
    case 57: return "Device I/O Error";
    case 58: return "File Already Exists";
    case 61: return "Disk Full";
    case 62: return "Input Past End";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Undefined error";
  }
}

std::string WordsForCode(int code) {
  switch (code) {
    case 6: return "a number too large for its field";
    case 7: return "out of memory";
    case 24: return "no answer in time";
    case 52: return "no such open descriptor";
    case 53: return "no such file";
    case 57: return "input/output error";
    case 61: return "the disk is full or the file at its size limit";
    case 62: return "the file ends too soon";
    case 64: return "not a valid name";
    case 68: return "no such device, or it cannot be reached";
    case 70: return "permission denied";
    case 75: return "not a file that can be opened";
    case 76: return "a directory in the path does not exist";
  }
  std::string words = MessageForCode(code);
  for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return words;
}

void FailForCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    Fail(7);
  } catch (const std::length_error&) {
    Fail(14);
  } catch (const std::out_of_range&) {
    Fail(9);
  } catch (const std::invalid_argument&) {
    Fail(5);
  } catch (const std::domain_error&) {
    Fail(5);
  } catch (...) {
    Fail(0);
  }
}

double NumberValue(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' ||
                text[i] == 'd')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++exp_digits;
    if (exp_digits > 0) end = j;
  }
  std::string number = text.substr(start, end - start);
  for (char& c : number) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value)) Fail(6);
  return value;
}

namespace {
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) Fail(6);
  return std::nearbyint(value);  // the default rounding mode is to even
}
}  // namespace

int16_t ToInt16(double value) {
  double r = RoundHalfEven(value);
  if (r < -32768.0 || r > 32767.0) Fail(6);
  return static_cast<int16_t>(r);
}

int32_t ToInt32(double value) {
  double r = RoundHalfEven(value);
  if (r < -2147483648.0 || r > 2147483647.0) Fail(6);
  return static_cast<int32_t>(r);
}
