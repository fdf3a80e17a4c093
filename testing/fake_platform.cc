/*
 * Builds the fakes' surroundings and takes them down again. The constructor makes a temporary
 * directory current before it installs pointers to its own members as the services. The file
 * helpers work on names relative to that directory.
 */
#include "testing/fake_platform.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/session_record.h"

namespace platform {

namespace fs = std::filesystem;

FakePlatform::FakePlatform() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("quorvane-test-" + std::to_string(rd()));
    // Gives false when the directory already exists, so another number is drawn rather than
    // sharing it.
    if (fs::create_directory(candidate)) {
      dir = candidate.string();
      break;
    }
  }
  old_dir_ = fs::current_path().string();
  fs::current_path(dir);
  ClearCarrierEvent();
  Install(Services{&clock, &line, &console, &files, &system, &screen});
}

FakePlatform::~FakePlatform() {
  std::error_code ec;
  // Leaves the directory before removing it; the error code keeps these calls from throwing file
  // system errors out of the destructor.
  fs::current_path(old_dir_, ec);
  fs::remove_all(dir, ec);
  ClearCarrierEvent();
}

void FakePlatform::WriteFile(const std::string& name, const std::string& data) {
  fs::path p = fs::path(dir) / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

std::string FakePlatform::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(dir) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FakePlatform::Exists(const std::string& name) const {
  return fs::exists(fs::path(dir) / name);
}

}  // namespace platform
