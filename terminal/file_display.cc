#include "terminal/file_display.h"

#include "base/text_file.h"
#include "base/failure.h"
#include "base/time_and_files.h"
#include "base/session_record.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"
#include "terminal/prompts.h"

namespace {
constexpr int kLinesPerPage = 21;
constexpr size_t kKindTestLines = 3;
}

void ShowFile(const std::string& name) {
  std::string copy = name;
  ShowFile(copy);
}

void ShowFile(std::string& name) {
  SessionRecord& s = Session;
  name = TrimBlanks(name);
  if (FileExists(name) == 0) {
    NewLines(1);
    ShowText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    Delay(2);
    return;
  }
  ClearScreen(0);
  std::string data;
  FailOnErrno(platform::TheFiles().ReadAll(name, &data));
  std::vector<std::string> lines = SplitLines(data, data.size() + 1);
  if (lines.empty()) Fail(62);

  bool ansi = false;
  for (size_t i = 0; i < lines.size() && i < kKindTestLines; ++i) {
    if (Contains(lines[i], "[s")) ansi = true;
  }
  platform::Screen& screen = platform::TheScreen();
  if (ansi) {
    std::string joined;
    for (const std::string& line : lines) joined += line;
    if (s.ScreenOn == -1) screen.ConsWrite(joined + "\r\n");
    if (s.LocalMode == 0) PortSend(joined + std::string(1, '\0'));
    s.CursorRow = static_cast<int16_t>(lines.size() > 32767 ? 32767 : lines.size());
    return;
  }
  int page = 1;
  for (const std::string& line : lines) {
    if (s.ScreenOn == -1) {
      screen.SetColor(15, 0);
      screen.ConsWrite(line + "\r\n");
    }
    if (s.LocalMode == 0) PortSend(line + std::string(1, '\0') + s.Crlf);
    if (s.CursorRow < 32767) ++s.CursorRow;
    s.CursorCol = 1;
    if (++page == kLinesPerPage + 1) {
      MorePrompt();
      if (UpperCase(s.InputLine) == "E") return;
      page = 1;
      ClearScreen(0);
    }
  }
}
