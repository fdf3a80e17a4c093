#include "testing/fake_faulty_files.h"

#include <utility>

#include "platform/files_posix.h"

namespace platform {

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kRead: return "read";
    case FileOp::kWrite: return "write";
    case FileOp::kPermissions: return "permissions";
    case FileOp::kFlush: return "flush";
    case FileOp::kClose: return "close";
    case FileOp::kRename: return "rename";
    case FileOp::kLock: return "lock";
    case FileOp::kUnlock: return "unlock";
    case FileOp::kLength: return "length";
  }
  return "?";
}

class FaultyRecordFile : public RecordFile {
 public:
  FaultyRecordFile(FaultyFileSystem* owner, std::unique_ptr<RecordFile> base,
                   std::string path)
      : owner_(owner), base_(std::move(base)), path_(std::move(path)) {}

  Err Lock() override {
    if (Err err = owner_->Step(FileOp::kLock, "RecordFile::Lock", path_)) {
      return err;
    }
    return base_->Lock();
  }
  Err Unlock() override {
    if (Err err = owner_->Step(FileOp::kUnlock, "RecordFile::Unlock", path_)) {
      return err;
    }
    return base_->Unlock();
  }
  Err Length(int64_t* length) override {
    if (Err err = owner_->Step(FileOp::kLength, "RecordFile::Length", path_)) {
      return err;
    }
    return base_->Length(length);
  }
  Err WriteAt(int64_t offset, const std::string& data) override {
    if (Err err = owner_->Step(FileOp::kWrite, "RecordFile::WriteAt", path_)) {
      return err;
    }
    return base_->WriteAt(offset, data);
  }
  Err Close() override {
    Err injected = owner_->Step(FileOp::kClose, "RecordFile::Close", path_);
    Err err = base_->Close();
    return injected != 0 ? injected : err;
  }

 private:
  FaultyFileSystem* owner_;
  std::unique_ptr<RecordFile> base_;
  std::string path_;
};

namespace {

ReplaceStep ReplaceStepOf(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return ReplaceStep::kCreate;
    case FileOp::kWrite: return ReplaceStep::kWrite;
    case FileOp::kPermissions: return ReplaceStep::kPermissions;
    case FileOp::kFlush: return ReplaceStep::kFlush;
    case FileOp::kClose: return ReplaceStep::kClose;
    default: return ReplaceStep::kRename;
  }
}

}  // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem* base) : base_(base) {}

FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::Inject(const FileFault& fault) {
  faults_.push_back(fault);
}

void FaultyFileSystem::ClearFaults() { faults_.clear(); }

int64_t FaultyFileSystem::count(FileOp op) const {
  int64_t n = 0;
  for (const FileOpRecord& step : steps_) {
    if (step.op == op) ++n;
  }
  return n;
}

bool FaultyFileSystem::Matches(const FileFault& fault,
                               const FileOpRecord& step) {
  if (fault.index != 0 && fault.index != step.index) return false;
  if (fault.op && *fault.op != step.op) return false;
  if (!fault.path.empty() &&
      base_->Resolve(fault.path) != base_->Resolve(step.path)) {
    return false;
  }
  return true;
}

Err FaultyFileSystem::Step(FileOp op, const std::string& call,
                           const std::string& path) {
  FileOpRecord step{count() + 1, op, call, path};
  steps_.push_back(step);
  for (const FileFault& fault : faults_) {
    if (fault.err != 0 && Matches(fault, step)) {
      failed_.push_back(step);
      return fault.err;
    }
  }
  return 0;
}

std::string FaultyFileSystem::Resolve(const std::string& path) {
  return base_->Resolve(path);
}

bool FaultyFileSystem::CanRead(const std::string& path) {
  if (Step(FileOp::kOpen, "CanRead", path) != 0) return false;
  return base_->CanRead(path);
}

Err FaultyFileSystem::ReadPieces(const std::string& path,
                                 const PieceTaker& take) {
  if (Err err = Step(FileOp::kOpen, "ReadPieces", path)) return err;
  Err injected = 0;
  bool any = false;
  Err err = base_->ReadPieces(path, [&](const char* data, size_t size) {
    any = true;
    injected = Step(FileOp::kRead, "ReadPieces", path);
    return injected == 0 && take(data, size);
  });
  if (injected != 0) return injected;
  if (err != 0) return err;
  if (!any) {
    if (Err read_err = Step(FileOp::kRead, "ReadPieces", path)) {
      return read_err;
    }
  }
  return Step(FileOp::kClose, "ReadPieces", path);
}

Err FaultyFileSystem::ReadAt(const std::string& path, int64_t offset,
                             int64_t length, std::string* data) {
  data->clear();
  if (Err err = Step(FileOp::kOpen, "ReadAt", path)) return err;
  if (Err err = base_->ReadAt(path, offset, length, data)) return err;
  Err err = Step(FileOp::kRead, "ReadAt", path);
  if (err == 0) err = Step(FileOp::kClose, "ReadAt", path);
  if (err != 0) data->clear();
  return err;
}

Err FaultyFileSystem::Size(const std::string& path, int64_t* size) {
  if (Err err = Step(FileOp::kLength, "Size", path)) return err;
  return base_->Size(path, size);
}

Err FaultyFileSystem::Replace(const std::string& path,
                              const std::string& data) {
  static const FileOp kSteps[] = {FileOp::kOpen,        FileOp::kWrite,
                                  FileOp::kPermissions, FileOp::kFlush,
                                  FileOp::kClose,       FileOp::kRename};
  for (FileOp op : kSteps) {
    Err err = Step(op, "Replace", path);
    if (err == 0) continue;
    if (dynamic_cast<PosixFileSystem*>(base_) == nullptr) return err;
    SetReplaceFaultForTesting(ReplaceStepOf(op), err);
    Err result = base_->Replace(path, data);
    SetReplaceFaultForTesting(ReplaceStepOf(op), 0);
    return result;
  }
  return base_->Replace(path, data);
}

Err FaultyFileSystem::WriteInPlace(const std::string& path, int64_t offset,
                                   const std::string& data) {
  if (Err err = Step(FileOp::kOpen, "WriteInPlace", path)) return err;
  if (Err err = Step(FileOp::kWrite, "WriteInPlace", path)) return err;
  if (Err err = base_->WriteInPlace(path, offset, data)) return err;
  return Step(FileOp::kClose, "WriteInPlace", path);
}

Err FaultyFileSystem::Append(const std::string& path, const std::string& data) {
  if (Err err = Step(FileOp::kOpen, "Append", path)) return err;
  if (Err err = Step(FileOp::kWrite, "Append", path)) return err;
  if (Err err = base_->Append(path, data)) return err;
  return Step(FileOp::kClose, "Append", path);
}

Err FaultyFileSystem::OpenRecords(const std::string& path,
                                  std::unique_ptr<RecordFile>* file) {
  if (Err err = Step(FileOp::kOpen, "OpenRecords", path)) return err;
  std::unique_ptr<RecordFile> base;
  if (Err err = base_->OpenRecords(path, &base)) return err;
  *file = std::make_unique<FaultyRecordFile>(this, std::move(base), path);
  return 0;
}

}  // namespace platform
