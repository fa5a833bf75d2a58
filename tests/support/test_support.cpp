/*
 * Gives tests private folders, whole-file reading and writing, and guards that change process-wide
 * state for one scope. The guards save the old directory, environment variable or file size limit
 * in the constructor and put it back in the destructor. Nested guards must therefore end in
 * reverse order of their creation, as locals do.
 */
#include "support/test_support.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

std::string output_Dir() {
  const char* env = std::getenv("TES_TEST_OUTPUT");
  std::filesystem::path dir = env && *env ? env : (std::filesystem::temp_directory_path() / "tes-test-output");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

std::string output_Path(const std::string& name) { return output_Dir() + "/" + name; }

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another random number, not to a shared folder.
    auto candidate = std::filesystem::temp_directory_path() / ("tes-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

InFolder::InFolder(const std::string& path) : before_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

InFolder::~InFolder() {
  // The error_code overload keeps a failed change of directory from throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::current_path(before_, ec);
}

SettingsIn::SettingsIn(const std::string& folder) {
  // before_ stays empty when the variable was unset, so the destructor can tell unset from set to
  // nothing.
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) before_ = old;
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

SettingsIn::~SettingsIn() {
  if (before_)
    ::setenv("XDG_CONFIG_HOME", before_->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  if (::getrlimit(RLIMIT_FSIZE, &before_) != 0) return;
  rlimit small = before_;
  // Only the soft limit is lowered; the hard limit stays, which lets the destructor raise the soft
  // one again without privileges.
  small.rlim_cur = bytes;
  ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  if (ok_) ::setrlimit(RLIMIT_FSIZE, &before_);
}

std::vector<std::string> folder_Names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool write_File(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testsupport
