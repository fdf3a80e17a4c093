#include "frame/time_watch.h"

#include "base/time_and_files.h"
#include "base/failure.h"
#include "frame/session_end.h"
#include "frame/startup.h"
#include "base/session_record.h"
#include "base/text.h"
#include "platform/platform.h"
#include "terminal/display.h"
#include "terminal/port.h"

std::string KeyboardTimeoutText(int seconds) {
  int hundredths = (seconds % 60) * 100 / 60;
  std::string h = Decimal(hundredths);
  if (hundredths >= 1 && hundredths <= 9) h = "0" + h;
  return "Keyboard timeout after " + Decimal(seconds / 60) + "." + h +
         " minutes . . .";
}

void CheckTime(int32_t& last_key) {
  SessionRecord& s = Session;
  if (last_key < 1) last_key = SecondsOfDay();
  int32_t idle = SecondsOfDay() - last_key;
  if (idle < 0) idle += 86400;
  if (s.KeyTimeout < 60) s.KeyTimeout = 300;

  if (idle > s.KeyTimeout) {
    s.EndAnnounced = true;
    NewLines(1);
    ShowText(KeyboardTimeoutText(s.KeyTimeout), 12, 0, 0, 1, 0, 0, 1, 1, 0);
    Delay(2);
    EndSession("Y");
  }
  if (s.MinutesLeftNow < 2) {
    s.EndAnnounced = true;
    NewLines(1);
    ShowText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    EndSession("Y");
  }
  platform::TheScreen().Locate(s.CursorRow, s.CursorCol);

  bool in_window = (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
  if (in_window && (s.LocalMode == 0 || s.ConnectBaud != "LOCAL")) {
    s.CarrierWatch = false;
    PortClose();
    Delay(2);
    {
      Doing doing(OpeningTheLine());
      PortOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3);
    }
    if (PortCarrierLost() == 0) {
      s.CarrierWatch = true;
      s.LocalMode = 0;
      return;
    }
    CarrierLost();
  }
}
