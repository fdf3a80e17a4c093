#ifndef QUORVANE_GAME_QUESTION_LOG_H_
#define QUORVANE_GAME_QUESTION_LOG_H_

#include <memory>
#include <string>

#include "platform/files.h"

// QORVAN.DAT in the door's directory: every question a caller asks, one
// fixed record each, in the order asked. The sysop reads it; the door only
// ever writes it. Doors on several nodes may share the file.
//
// Every failing file operation ends in a failure report (frame/failure.h);
// nothing here returns an error.
class QuestionLog {
 public:
  static constexpr const char* kFileName = "QORVAN.DAT";
  static constexpr int kRecordLength = 46;

  QuestionLog();
  // An open log is closed without a report.
  ~QuestionLog();
  QuestionLog(const QuestionLog&) = delete;
  QuestionLog& operator=(const QuestionLog&) = delete;

  // Opens the log for reading and writing, creating it empty when it is
  // missing. A log already open fails with code 55 ("File already OPEN").
  void Open();

  // Stores `question` as one record: its first 46 bytes, left-aligned and
  // padded with blanks. The record goes after the whole records the file
  // holds: number F / 46 + 1 for a file of F bytes, rounded to the nearest
  // whole number (a half to the even one), so a hand-edited tail of fewer
  // than 23 stray bytes is overwritten and a longer one kept. An exclusive
  // lock on the file is held from taking its length to the end of the
  // write, so doors appending at once never share a record. A log that is
  // not open fails with code 52 ("Bad File Number").
  void Append(const std::string& question);

  // Closes the log; closing a log that is not open does nothing.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::unique_ptr<platform::RecordFile> file_;
};

#endif  // QUORVANE_GAME_QUESTION_LOG_H_
