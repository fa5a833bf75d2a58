// Helpers shared by the test programs.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Folder for pictures and files a reviewer may look at ($TES_TEST_OUTPUT,
// made on first use).
std::string output_Dir();
// Full path of a file in output_Dir().
std::string output_Path(const std::string& name);

// A fresh empty folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The current directory is the folder while the object lives.
class InFolder {
 public:
  explicit InFolder(const std::string& path);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// The settings file (XDG_CONFIG_HOME) is looked for in the folder while the
// object lives.
class SettingsIn {
 public:
  explicit SettingsIn(const std::string& folder);
  ~SettingsIn();
  SettingsIn(const SettingsIn&) = delete;
  SettingsIn& operator=(const SettingsIn&) = delete;

 private:
  std::optional<std::string> before_;
};

// Files may not grow past `bytes` while the object lives: a write past the
// limit fails (SIGXFSZ is ignored) instead of ending the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit before_{};
  bool ok_ = false;
};

// Names of the entries of a folder, sorted.
std::vector<std::string> folder_Names(const std::string& path);

// Whole file as bytes; empty when it cannot be read.
std::string read_File(const std::string& path);
bool write_File(const std::string& path, const std::string& bytes);

}  // namespace testsupport
