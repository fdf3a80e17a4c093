#include "game/question_log.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/failure.h"
#include "platform/platform.h"

namespace {
constexpr int16_t kBadFileNumber = 52;
constexpr int16_t kFileAlreadyOpen = 55;

// The byte offset of the record that goes after a file of `length` bytes.
int64_t RecordOffsetFor(int64_t length) {
  double record = std::nearbyint(
      static_cast<double>(length) / QuestionLog::kRecordLength + 1.0);
  return (static_cast<int64_t>(record) - 1) * QuestionLog::kRecordLength;
}

}  // namespace

QuestionLog::QuestionLog() = default;

QuestionLog::~QuestionLog() = default;

void QuestionLog::Open() {
  Doing doing(std::string("open the question log ") + kFileName);
  if (file_) Fail(kFileAlreadyOpen);
  FailOnErrno(platform::TheFiles().OpenRecords(kFileName, &file_));
}

void QuestionLog::Append(const std::string& question) {
  Doing doing(std::string("append to the question log ") + kFileName);
  if (!file_) Fail(kBadFileNumber);
  std::string record = question.substr(0, kRecordLength);
  record.resize(kRecordLength, ' ');

  FailOnErrno(file_->Lock());
  int64_t length = 0;
  platform::Err err = file_->Length(&length);
  if (err == 0) err = file_->WriteAt(RecordOffsetFor(length), record);
  platform::Err unlock_err = file_->Unlock();
  FailOnErrno(err);
  FailOnErrno(unlock_err);
}

void QuestionLog::Close() {
  if (!file_) return;
  std::unique_ptr<platform::RecordFile> file = std::move(file_);
  FailOnErrno(file->Close());
}
