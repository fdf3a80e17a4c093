#include "dropfiles/line_file.h"

#include "base/text.h"
#include "platform/platform.h"

const std::string& LineTable::operator[](int n) const {
  static const std::string kEmpty;
  if (n < 1 || n > count()) return kEmpty;
  return lines_[n - 1];
}

LineTable ReadLineFile(const std::string& path, int capacity, AtEnd at_end,
                       Blanks blanks) {
  TextLines reader(static_cast<size_t>(capacity < 0 ? 0 : capacity),
                   kMaxLineBytes, kMaxTextBytes);
  FailOnErrno(platform::TheFiles().ReadPieces(
      path, [&reader](const char* data, size_t size) {
        return reader.Take(data, size);
      }));
  std::vector<std::string> lines = reader.Finish();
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
