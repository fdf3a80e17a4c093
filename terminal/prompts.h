#ifndef QUORVANE_TERMINAL_PROMPTS_H_
#define QUORVANE_TERMINAL_PROMPTS_H_

// Asks the caller's terminal for its cursor position and sets AnsiOn to -1
// when a "[" comes back within the 2-second wait (the rest of the reply is
// discarded). Never sets AnsiOn to 0. In a local session AnsiOn becomes -1
// and nothing is sent.
// With the caller's character set on auto, a terminal that answered is then
// probed once: the character U+28FF goes out as its three UTF-8 bytes, then
// a cursor position request, and what was drawn is blanked again (the cursor
// back where the first report put it). An advance of one column on the same
// row sets the set to UTF-8; no answer within 2 seconds, any other answer,
// or no answer to the detection, to CP437. Other settings send nothing more.
void DetectAnsi();

// The continue-or-exit prompt on row 23; waits for one key and leaves it in
// Session.InputLine as typed. In ANSI mode the prompt row is cleared again
// afterwards; the tracked position ends at row 23, column 1.
void MorePrompt();

#endif  // QUORVANE_TERMINAL_PROMPTS_H_
