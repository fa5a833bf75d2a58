// A file that is written whole or not at all: the text goes to a fresh
// temporary file beside the target, which takes the target's place only when
// every byte got out. A failed or interrupted write leaves the old file as
// it was and no half-written file behind.
#pragma once

#include <cstdio>
#include <string>

namespace tes {

class ReplacingFile {
 public:
  // file() is null when the temporary file could not be made, or when the
  // target exists but may not be written.
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();  // a file not committed is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* file() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Flushes, closes and renames the file over the target. False when a
  // write failed or the rename did not happen: the target is then untouched.
  bool commit();

 private:
  void discard();

  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace tes
