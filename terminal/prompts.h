#ifndef QUORVANE_TERMINAL_PROMPTS_H_
#define QUORVANE_TERMINAL_PROMPTS_H_

// Asks the caller's terminal for its cursor position and sets AnsiOn to -1
// when a "[" comes back within the 2-second wait (the rest of the reply is
// discarded). Never sets AnsiOn to 0. In a local session AnsiOn becomes -1
// and nothing is sent.
void DetectAnsi();

// The continue-or-exit prompt on row 23; waits for one key and leaves it in
// Session.InputLine as typed. In ANSI mode the prompt row is cleared again
// afterwards; the tracked position ends at row 23, column 1.
void MorePrompt();

#endif  // QUORVANE_TERMINAL_PROMPTS_H_
