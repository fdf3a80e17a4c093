#include "base/text_file.h"

std::vector<std::string> SplitLines(const std::string& data, size_t capacity) {
  std::vector<std::string> lines;
  size_t end = data.find('\x1a');
  if (end == std::string::npos) end = data.size();
  size_t pos = 0;
  while (pos < end && lines.size() < capacity) {
    size_t nl = data.find('\n', pos);
    if (nl == std::string::npos || nl > end) nl = end;
    size_t stop = nl;
    if (stop > pos && data[stop - 1] == '\r' && nl < end) --stop;
    lines.push_back(data.substr(pos, stop - pos));
    pos = nl + 1;
  }
  return lines;
}
