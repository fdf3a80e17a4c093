#ifndef QUORVANE_GAME_GAME_H_
#define QUORVANE_GAME_GAME_H_

// The door's title and version as the status line shows them.
extern const char kDoorName[];     // "Quorvane"
extern const char kDoorVersion[];  // " 1.00", with its leading blank

// The door's main routine, the yes/no oracle: starts the session, refuses a
// terminal without ANSI, then lets the caller ask up to three questions,
// each answered from the time the caller took and logged to QORVAN.DAT, and
// ends the session with the goodbye. Never returns.
[[noreturn]] void GameMain();

#endif  // QUORVANE_GAME_GAME_H_
