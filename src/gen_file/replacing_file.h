// Files written whole or not at all.
//
// The bytes go to a fresh temporary file beside the real target, which takes
// the target's place only when every byte got out (flushed and synced). The
// temporary has no name where the file system allows it (O_TMPFILE), so a
// writer that is killed leaves nothing behind; elsewhere it is named
// ".NAME.tes~PID~XXXXXX", and every later writer in that folder removes the
// ones whose process is gone. The new file keeps the old one's mode and,
// where permitted, its owner. A failed or abandoned write leaves the old file
// as it was. A target that is a symbolic link is written where the link
// points, so the link stays a link. A device or a pipe is written into
// directly, since renaming over it would replace the device itself; a pipe
// that no program reads is refused rather than waited on. An existing target
// that may not be written is refused: a rename would get round its
// protection.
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
  // The file's descriptor for writers that write past the stream (they must
  // not mix the two); -1 when there is no file.
  int descriptor() const;
  explicit operator bool() const { return file_ != nullptr; }
  // The system's text for what went wrong; empty while all is well.
  const std::string& error() const { return error_; }
  // Where the bytes go: the target with its links followed.
  const std::string& destination() const { return target_; }
  // Flushes, syncs and closes the file and puts it in place of the target.
  // False, with error() set, when a write failed or it could not be put in
  // place: the target is then untouched (a device or pipe keeps whatever
  // got through).
  bool commit();

 private:
  void fail(int error);
  void fail(std::string text);
  void discard();
  bool put_InPlace();

  std::string target_;  // links followed
  std::string temp_;    // the named temporary; empty when unnamed or streaming
  bool unnamed_ = false;
  bool existed_ = false;  // a file of that name was there before
  std::FILE* file_ = nullptr;
  std::string error_;
};

// The reason of the latest ReplacingFile that failed, for callers that only
// hear that a writer failed; empty after clear_ReplacingError.
const std::string& last_ReplacingError();
void clear_ReplacingError();

// The end of a chain of symbolic links, also when the last one points at
// nothing yet: where a write to the path really lands.
std::string link_Destination(const std::string& path);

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

// A new, empty file in the folder that no name leads to: it disappears when
// its descriptor is closed, also when the process is killed. -1 with
// `error` set when it cannot be made.
int open_UnnamedFile(const std::string& folder, std::string& error);

// Removes the named temporaries of writers that are no longer running from
// the folder.
void remove_DeadTemporaries(const std::string& folder);

}  // namespace tes
