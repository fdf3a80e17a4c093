/*
 * Fills the global session record for a remote or a local caller, with Common setting what both
 * share.
 */
#include "testing/fake_session.h"

#include "base/session_record.h"

namespace {
// Writes just the fields listed; the others keep their earlier values.
void Common(platform::FakePlatform& fake) {
  SessionRecord& s = Session;
  // As start-up does, the session starts on the steady clock.
  platform::ClockReading now = fake.clock.SteadyNow();
  s.Crlf = "\r\n";
  s.AnsiOn = -1;
  s.ColorOn = -1;
  s.ScreenOn = -1;
  s.KeyTimeout = 240;
  s.MinutesLeft = 60;
  // Minutes since midnight: 12:00 gives 12 * 60 + 0 = 720.
  s.StartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  s.LoginMinute = s.StartMinute;
  s.MinutesLeftNow = 60;
  s.LastKeyTime = platform::SecondsOfDayOf(now);
  s.CursorRow = 1;
  s.CursorCol = 1;
  s.UserName = "Ada Lovelace";
  s.BbsName = "Night Owl";
  s.DoorName = "Quorvane";
  s.DoorVersion = " 1.00";
  s.NodeNumber = 1;
}
}  // namespace

void StartFakeRemoteSession(platform::FakePlatform& fake) {
  Common(fake);
  Session.ConnectBaud = "2400";
  Session.ComPort = 1;
  Session.LocalMode = 0;
  fake.line.Open(1);
  Session.PortOpened = true;
  Session.CarrierWatch = true;
}

// Leaves the port and carrier fields untouched, so after a remote session they still hold its
// values unless the record is reset.
void StartFakeLocalSession(platform::FakePlatform& fake) {
  Common(fake);
  Session.ConnectBaud = "LOCAL";
  Session.LocalMode = 1;
}
