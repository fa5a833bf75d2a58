// The runner's output files: each appears complete or not at all, and "-"
// stands for standard output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tes::batch {

constexpr std::string_view kStandardOutput = "-";

// Sends whatever the run prints on standard output to standard error from
// now on, and keeps the real standard output for the "-" files only.
void reserve_StandardOutput();

// A new, empty file beside the target (in its folder), removed again unless
// it is committed. For "-" the file lives in the program's private folder and
// committing copies it to standard output.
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
  // Gives the finished file the target's name (or copies it out); false,
  // with error() set, when that failed: the target is then untouched.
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
// Lets `produce` write the file at the path it is given, then puts it in
// place; produce returns false (and its reason) when it failed.
std::string produce_OutputFile(const std::string& target,
                               const std::function<bool(const std::string& path, std::string& error)>& produce);

// Puts a finished file (made in the target's folder, or anywhere for "-")
// in place of the target. Empty on success, else the reason; the finished
// file is gone either way.
std::string place_OutputFile(const std::string& finished, const std::string& target);

}  // namespace tes::batch
