#ifndef QUORVANE_GAME_ORACLE_H_
#define QUORVANE_GAME_ORACLE_H_

#include <cstdint>
#include <string>

// The oracle never looks at the question: its answer comes only from how
// long the caller took between the question menu and the end of the
// question.

// Whole seconds from `ask_start` to `now`, both timer readings in seconds
// since midnight. The difference is taken in single precision; a negative
// one (the question ran across midnight) gets 86400 added, so the count is
// the real time taken. It is rounded to the nearest whole second, an exact
// half to the even neighbour, and held within the 16-bit range: the door
// never fails here, whatever the readings.
int16_t ElapsedSecondsFor(float ask_start, float now);

// The answer for a count of whole seconds: "YES", "NO", "Maybe" or "MAYBE"
// (the two maybes are distinct answers). Points to static storage.
const char* AnswerForSeconds(int16_t elapsed_seconds);

// The answer for a question asked at timer reading `ask_start` and ended
// at `now`.
std::string AnswerFor(float ask_start, float now);

#endif  // QUORVANE_GAME_ORACLE_H_
