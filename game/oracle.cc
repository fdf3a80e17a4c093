#include "game/oracle.h"

#include <cmath>
#include <limits>

int16_t ElapsedSecondsFor(float ask_start, float now) {
  float difference = now - ask_start;
  if (difference < 0.0f) difference += 86400.0f;
  // The default rounding mode takes halves to the even neighbour.
  float seconds = std::nearbyint(difference);
  if (std::isnan(seconds)) return 0;
  if (seconds > std::numeric_limits<int16_t>::max()) {
    return std::numeric_limits<int16_t>::max();
  }
  if (seconds < std::numeric_limits<int16_t>::min()) {
    return std::numeric_limits<int16_t>::min();
  }
  return static_cast<int16_t>(seconds);
}

const char* AnswerForSeconds(int16_t elapsed_seconds) {
  // Each rung holds the counts above its threshold that no rung before it
  // took; whatever is left, 3 seconds and less, is a "YES".
  struct Rung {
    int16_t above;
    const char* answer;
  };
  static constexpr Rung kLadder[] = {
      {45, "MAYBE"}, {33, "NO"}, {27, "YES"}, {21, "NO"},
      {18, "YES"},   {12, "NO"}, {8, "Maybe"}, {3, "NO"},
  };
  for (const Rung& rung : kLadder) {
    if (elapsed_seconds > rung.above) return rung.answer;
  }
  return "YES";
}

std::string AnswerFor(float ask_start, float now) {
  return AnswerForSeconds(ElapsedSecondsFor(ask_start, now));
}
