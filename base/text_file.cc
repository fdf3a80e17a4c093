#include "base/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr char kEndOfFile = '\x1a';
}  // namespace

TextLines::TextLines(size_t capacity, size_t max_line, size_t max_total)
    : capacity_(capacity),
      max_line_(max_line),
      kept_limit_(max_line == kUnbounded ? kUnbounded : max_line + 1),
      total_left_(max_total),
      done_(capacity == 0) {}

bool TextLines::Take(const char* data, size_t size) {
  if (done_ || size == 0) return !done_;
  const char* end = data + size;
  const void* eof = std::memchr(data, kEndOfFile, size);
  if (eof != nullptr) end = static_cast<const char*>(eof);
  const char* p = data;
  while (p < end && !done_) {
    const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* nl = found != nullptr ? static_cast<const char*>(found) : end;
    Keep(p, static_cast<size_t>(nl - p));
    if (found == nullptr) break;
    EndLine();
    p = nl + 1;
  }
  if (eof != nullptr) done_ = true;
  return !done_;
}

void TextLines::Keep(const char* data, size_t size) {
  line_bytes_ += size;
  size_t room = std::min(kept_limit_ - line_.size(), total_left_);
  size_t kept = std::min(size, room);
  line_.append(data, kept);
  total_left_ -= kept;
  // A byte not kept: the line is cut, whatever follows. When it is the last
  // line the capacity allows, nothing further can change the lines.
  if (line_bytes_ > line_.size() && lines_.size() + 1 == capacity_) {
    done_ = true;
  }
}

void TextLines::Cut() {
  if (line_.size() > max_line_) {
    total_left_ += line_.size() - max_line_;
    line_.resize(max_line_);
  }
}

void TextLines::EndLine() {
  if (line_.size() == line_bytes_ && !line_.empty() && line_.back() == '\r') {
    line_.pop_back();
    ++total_left_;
  }
  Cut();
  lines_.push_back(std::move(line_));
  line_.clear();
  line_bytes_ = 0;
  if (lines_.size() >= capacity_) done_ = true;
}

std::vector<std::string> TextLines::Finish() {
  if (line_bytes_ > 0 && lines_.size() < capacity_) {
    Cut();
    lines_.push_back(std::move(line_));
  }
  line_.clear();
  line_bytes_ = 0;
  done_ = true;
  return std::move(lines_);
}

std::vector<std::string> SplitLines(const std::string& data, size_t capacity) {
  TextLines lines(capacity, TextLines::kUnbounded);
  lines.Take(data.data(), data.size());
  return lines.Finish();
}
