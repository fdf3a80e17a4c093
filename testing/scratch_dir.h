#ifndef QUORVANE_TESTING_SCRATCH_DIR_H_
#define QUORVANE_TESTING_SCRATCH_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A directory of the test's own (under TMPDIR as it is when made, else
// /tmp), removed with all it holds when the scratch directory goes.
class ScratchDir {
 public:
  ScratchDir() {
    std::string name =
        std::filesystem::temp_directory_path() / "quorvane-test.XXXXXX";
    if (mkdtemp(&name[0]) != nullptr) path_ = name;
  }
  ~ScratchDir() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // "" when no directory could be made.
  const std::string& path() const { return path_; }
  // Makes the directory `name` inside (and its parents); gives its path.
  std::string Make(const std::string& name) const {
    std::error_code error;
    std::filesystem::create_directories(path_ + "/" + name, error);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

}  // namespace testing_support

#endif  // QUORVANE_TESTING_SCRATCH_DIR_H_
