#include "dropfiles/line_file.h"

#include "frame/text.h"
#include "platform/platform.h"

const std::string& LineTable::operator[](int n) const {
  static const std::string kEmpty;
  if (n < 1 || n > count()) return kEmpty;
  return lines_[n - 1];
}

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

LineTable ReadLineFile(const std::string& path, int capacity, AtEnd at_end,
                       Blanks blanks) {
  std::string data;
  FailOnErrno(platform::TheFiles().ReadAll(path, &data));
  std::vector<std::string> lines = SplitLines(data, capacity);
  if (at_end == AtEnd::kFail && static_cast<int>(lines.size()) < capacity) {
    Fail(62);
  }
  if (blanks == Blanks::kTrim) {
    for (std::string& line : lines) line = TrimBlanks(line);
  }
  return LineTable(std::move(lines));
}

void WriteLineFile(const std::string& path,
                   const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) {
    data += line;
    data += "\r\n";
  }
  FailOnErrno(platform::TheFiles().Replace(path, data));
}

int16_t HhMmToMinutes(const std::string& text) {
  return ToInt16(NumberValue(LeftPart(text, 2)) * 60 +
                 NumberValue(RightPart(text, 2)));
}

std::string ClockHhMm() { return LeftPart(ClockTime(), 5); }

void FailMissingDropFile() {
  platform::Screen& screen = platform::TheScreen();
  screen.Clear();
  screen.SetWindow(1, platform::Screen::kRows);
  screen.SetColor(12, 0);
  screen.Locate(19, 20);
  screen.Print("Error reading System File!!");
  Delay(4);
  Fail(53);
}
