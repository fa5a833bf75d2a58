// The runner's output files: each appears complete or not at all (see
// ReplacingFile for links, devices and pipes), and "-" stands for standard
// output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tes::batch {

constexpr std::string_view kStandardOutput = "-";

// Sends whatever the run prints on standard output to standard error from
// now on, and keeps the real standard output for the "-" files only.
void reserve_StandardOutput();

// The folder where an output for the target is made before it is put in
// place (the program's private folder for "-" and devices).
std::string staging_Folder(const std::string& target);

// A new, empty file in the target's staging folder, removed again unless it
// is put in place.
class PendingFile {
 public:
  explicit PendingFile(const std::string& target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // False when it could not be made; error() tells why.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // Puts the finished file in place of the target; false, with error() set,
  // when that failed: the target is then untouched.
  bool commit();

 private:
  std::string target_;
  std::string path_;
  std::string error_;
  bool committed_ = false;
};

// Writes the bytes to the target as one complete file. Empty on success,
// else the reason.
std::string write_OutputFile(const std::string& target, std::string_view bytes);
// Lets `produce` write the file at the path it is given: the target itself
// when that is a file (the system's writers replace files whole), else a
// file in the private folder whose bytes are then sent to standard output
// or the device. produce returns false (and its reason) when it failed; the
// message names the target and the system's reason where there is one.
std::string produce_OutputFile(const std::string& target,
                               const std::function<bool(const std::string& path, std::string& error)>& produce);
// Sends the bytes of the open file `fd` (from its start) to standard output
// or to the target. Empty on success, else the whole message.
std::string deliver_Descriptor(int fd, const std::string& target);

}  // namespace tes::batch
