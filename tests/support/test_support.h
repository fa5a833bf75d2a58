// Helpers shared by the test programs.
#pragma once

#include <string>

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

// Whole file as bytes; empty when it cannot be read.
std::string read_File(const std::string& path);
bool write_File(const std::string& path, const std::string& bytes);

}  // namespace testsupport
