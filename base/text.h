#ifndef QUORVANE_BASE_TEXT_H_
#define QUORVANE_BASE_TEXT_H_

#include <string>

// Small text helpers in the door's terms: blanks are spaces only, positions
// are counted from the left, and a count beyond the text takes what is there.

std::string TrimBlanks(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string UpperCase(std::string s);  // ASCII letters only
std::string LowerCase(std::string s);
std::string LeftPart(const std::string& s, size_t n);
std::string RightPart(const std::string& s, size_t n);
// Characters from 1-based position `start`, at most `n` of them.
std::string MidPart(const std::string& s, size_t start,
                    size_t n = std::string::npos);
bool EndsWith(const std::string& s, const std::string& tail);
bool Contains(const std::string& s, const std::string& part);
// Plain decimal, no spaces ("-5", "120").
std::string Decimal(long long n);

#endif  // QUORVANE_BASE_TEXT_H_
