#include "terminal/prompts.h"

#include "base/time_and_files.h"
#include "base/session_record.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/port.h"

void DetectAnsi() {
  if (Session.LocalMode == 1) {
    Session.AnsiOn = -1;
    return;
  }
  PortFlushInput();
  PortSend(" ");
  PortSend("\x1b[6n");
  Delay(2);
  while (PortCharReady() != 0) {
    if (PortReadChar() == '[') {
      Session.AnsiOn = -1;
      PortFlushInput();
      return;
    }
  }
}

void MorePrompt() {
  SessionRecord& s = Session;
  if (s.CursorRow == 23) {
    NewLines(1);
  } else {
    CLREOL(23, 1, 0);
  }
  int16_t row = 23, col = 1;
  if (s.AnsiOn == -1) {
    row = s.CursorRow;
    col = s.CursorCol;
    ShowText(" Press <%}ENTER}> to Continue or <%}E}> to Exit ", 12, 0, 0, 0,
             23, 1, 0, 1, 0);
  } else {
    ShowText(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit",
             15, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  s.NoNewline = 1;
  GetInput(1, 0, 10, 0);
  if (s.AnsiOn == -1) {
    CLREOL(23, 1, 0);
    s.CursorRow = row;
    s.CursorCol = col;
  }
}
