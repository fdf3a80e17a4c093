/*
 * Builds trimmed, cut or case-changed copies of strings, leaving the caller's text untouched.
 */
#include "base/text.h"

std::string TrimLeft(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // Text that is empty or all blanks has no first character to keep and gives "".
  return b == std::string::npos ? "" : s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::string TrimBlanks(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string UpperCase(std::string s) {
  for (char& c : s) {
    // Bytes above 127, such as accented code page 437 letters, pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string LowerCase(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string LeftPart(const std::string& s, size_t n) { return s.substr(0, n); }

std::string RightPart(const std::string& s, size_t n) {
  // The size test also keeps the unsigned subtraction from wrapping.
  return n >= s.size() ? s : s.substr(s.size() - n);
}

std::string MidPart(const std::string& s, size_t start, size_t n) {
  // Without this test start 0 would wrap and a start well past the end would make substr throw;
  // MidPart("HELLO", 2, 3) is "ELL".
  if (start < 1 || start > s.size()) return "";
  return s.substr(start - 1, n);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

std::string Decimal(long long n) { return std::to_string(n); }
