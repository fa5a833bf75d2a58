// Files written whole or not at all.
//
// The bytes go to a fresh temporary file, created exclusively beside the
// real target, which takes the target's place only when every byte got out
// (flushed and synced). A failed or abandoned write removes it and leaves
// the old file as it was. A target that is a symbolic link is written where
// the link points, so the link stays a link. A device or a pipe is written
// into directly, since renaming over it would replace the device itself. An
// existing target that may not be written is refused: a rename would get
// round its protection.
#pragma once

#include <cstdio>
#include <string>

namespace tes {

class ReplacingFile {
 public:
  // file() is null when the file could not be made; error() tells why.
  explicit ReplacingFile(const std::string& target);
  ~ReplacingFile();  // a file not committed is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* file() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // The system's text for what went wrong; empty while all is well.
  const std::string& error() const { return error_; }
  // Flushes, syncs and closes the file and puts it in place of the target.
  // False, with error() set, when a write failed or it could not be put in
  // place: the target is then untouched (a device or pipe keeps whatever
  // got through).
  bool commit();

 private:
  void fail(int error);
  void discard();

  std::string target_;  // links followed
  std::string temp_;    // empty when writing into a device or pipe
  std::FILE* file_ = nullptr;
  std::string error_;
};

// The folder where a file that place_File is to put over the target should
// be made, so that the rename stays on one file system; empty for a device
// or pipe, which takes the bytes wherever they were made.
std::string replacement_Folder(const std::string& target);

// Puts an already written file in place of the target by the same rules,
// for writers that need a path of their own: it is synced and renamed over
// the real target, or copied into a device or pipe (or across file
// systems). Empty on success, else the reason; the finished file is gone
// either way.
std::string place_File(const std::string& finished, const std::string& target);

}  // namespace tes
