// Line input fed by the caller. Five bytes pick the call and the session,
// the rest is what the caller sends:
//   0  maxLen b % 82
//   1  waitLimit as a signed byte (0: no limit)
//   2  foreground b & 15, background b >> 4 & 7; bit 7: drip (one byte
//      arrives each time the door sleeps, else all are there at once)
//   3  bits: ANSI, colour, local screen; the starting row 1 + (b >> 3) % 23
//   4  the starting column 1 + b % 80
// GetInput is called until the caller's bytes are used up; time-outs and
// the time limit may end the session (ProgramEnd), and the session's end
// writes a DOOR.SYS back. After every call the tracked position is on the
// screen and a line of maxLen holds no more. At last the carrier goes, and
// the next call must end the session.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "base/session_record.h"
#include "fuzz/fuzz_support.h"
#include "testing/fake_session.h"
#include "terminal/input.h"

namespace {

constexpr size_t kHeader = 5;

void CheckAfterCall(int16_t max_len) {
  const SessionRecord& s = Session;
  if (s.CursorRow < 1 || s.CursorRow > 23 || s.CursorCol < 1 ||
      s.CursorCol > 80) {
    fuzz::Finding("tracked position " + std::to_string(s.CursorRow) + "," +
                  std::to_string(s.CursorCol));
  }
  if (max_len > 0 && s.InputLine != "-1" &&
      s.InputLine.size() > static_cast<size_t>(max_len)) {
    fuzz::Finding("line of " + std::to_string(s.InputLine.size()) +
                  " characters for maxLen " + std::to_string(max_len));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  fuzz::NextInput();
  platform::FakePlatform& fake = fuzz::Fake();
  fake.clock.Set(2026, 12, 21, 10, 0, 1);
  StartFakeRemoteSession(fake);
  Session.DropKind = 3;
  Session.DropPath = "DOOR.SYS";

  int16_t max_len = static_cast<int16_t>(data[0] % 82);
  int32_t wait_limit = static_cast<int8_t>(data[1]);
  int16_t fore = data[2] & 15;
  int16_t back = data[2] >> 4 & 7;
  bool drip = data[2] & 0x80;
  Session.AnsiOn = data[3] & 1 ? -1 : 0;
  Session.ColorOn = data[3] & 2 ? -1 : 0;
  Session.ScreenOn = data[3] & 4 ? -1 : 0;
  Session.CursorRow = static_cast<int16_t>(1 + (data[3] >> 3) % 23);
  Session.CursorCol = static_cast<int16_t>(1 + data[4] % 80);

  std::deque<char> pending(data + kHeader, data + size);
  if (drip) {
    fake.clock.on_sleep = [&fake, &pending] {
      if (pending.empty()) return;
      fake.line.Type(std::string(1, pending.front()));
      pending.pop_front();
    };
  } else {
    fake.line.input.swap(pending);
  }

  fuzz::Outcomes may_end{{}, true};
  bool ended = false;
  // Each call takes a byte or sleeps (which drips one in): a bound, not a
  // check.
  size_t calls_left = 2 * size;
  while (!ended && calls_left-- > 0 &&
         (!pending.empty() || !fake.line.input.empty())) {
    ended = fuzz::Expect("GetInput", may_end, [&] {
              GetInput(max_len, wait_limit, fore, back);
            }) != fuzz::Ended::kReturned;
    if (!ended) CheckAfterCall(max_len);
  }
  if (!ended) {
    fake.line.carrier = false;
    if (fuzz::Expect("GetInput without carrier", may_end, [&] {
          GetInput(max_len, wait_limit, fore, back);
        }) == fuzz::Ended::kReturned) {
      fuzz::Finding("GetInput returned after the carrier was lost");
    }
  }
  fake.clock.on_sleep = nullptr;
  return 0;
}
