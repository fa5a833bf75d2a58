/*
 * Delivers the runner's results to a named file or to standard output, returning an empty string
 * on success and otherwise a message for the user. Finished bytes, a producer callback and an open
 * descriptor each have their own entry point. File targets go through the replacing-file code,
 * while a producer whose target is not such a file writes to a PendingFile, which is delivered on
 * commit and removed if that is not reached. reserve_StandardOutput has to run before anything
 * else prints, if stray prints are to be kept out of the results.
 */
#include "batch/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "gen_file/replacing_file.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

namespace fs = std::filesystem;

// The real standard output once reserve_StandardOutput ran; until then 1.
int standardOutput = STDOUT_FILENO;

std::string reason(int error) { return std::strerror(error); }

bool write_All(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal can interrupt the call before any byte is written; that is no failure, so the same
    // bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take fewer bytes than offered, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Copies the bytes of fd from where it stands to standard output; empty, or
// the reason.
std::string copy_Descriptor(int fd) {
  std::vector<char> buffer(1 << 16);
  std::string error;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = reason(errno);
    // Reached at the end of the input and after a failed read; only the latter has set the error.
    if (n <= 0) break;
    if (!write_All(standardOutput, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      error = reason(errno);
      break;
    }
  }
  return error;
}

std::string copy_ToStandardOutput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return reason(errno);
  const std::string error = copy_Descriptor(fd);
  ::close(fd);
  return error;
}

bool is_File(const std::string& target) { return target != kStandardOutput && !replacement_Folder(target).empty(); }

// Puts the finished file in place; empty, or the reason. The finished file
// is gone afterwards.
std::string deliver(const std::string& finished, const std::string& target) {
  if (target == kStandardOutput) {
    const std::string error = copy_ToStandardOutput(finished);
    // Removed whether or not the copy succeeded, as the caller counts on the file being gone.
    std::remove(finished.c_str());
    return error.empty() ? error : "cannot write to standard output: " + error;
  }
  const std::string error = place_File(finished, target);
  return error.empty() ? error : "cannot write " + target + ": " + error;
}

}  // namespace

void reserve_StandardOutput() {
  // A second call would save the redirected descriptor, which by then leads to standard error.
  if (standardOutput != STDOUT_FILENO) return;
  // Text still buffered belongs to the old output; flushed after the switch it would end up on
  // standard error.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0) return;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(saved);
    return;
  }
  // Set only once both steps have worked. From here on ordinary prints go to standard error, and
  // only code using this descriptor reaches the real output.
  standardOutput = saved;
}

std::string staging_Folder(const std::string& target) {
  // Standard output has no folder of its own, so it falls through to the private folder, as does a
  // target for which replacement_Folder gives nothing.
  const std::string folder = target == kStandardOutput ? std::string() : replacement_Folder(target);
  return folder.empty() ? plat::private_Dir() : folder;
}

PendingFile::PendingFile(const std::string& target) : target_(target) {
  const fs::path folder = staging_Folder(target);
  if (folder.empty()) {
    error_ = "cannot write " + target + ": no private folder";
    return;
  }
  const std::string name = target == kStandardOutput ? std::string("output") : fs::path(target).filename().string();
  // A target such as "out/" has an empty last part, and "out/.." ends in a folder name.
  if (name.empty() || name == "." || name == "..") {
    error_ = "cannot write " + target + ": it names a folder, not a file";
    return;
  }
  std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
  // mkstemp replaces the six X characters in place and creates the file, so pattern then holds the
  // real name.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error_ = "cannot write " + target + ": " + reason(errno);
    return;
  }
  // The mask can only be read by setting it, so it is set to 0 and put back. mkstemp makes the
  // file private to its owner; with a mask of 022 the mode becomes 0644, as for an ordinary new
  // file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  // Set last, so an empty path marks every failure above, and neither commit nor the destructor
  // then touches a file.
  path_ = pattern;
}

PendingFile::~PendingFile() {
  if (!path_.empty() && !committed_) std::remove(path_.c_str());
}

bool PendingFile::commit() {
  // A second call returns false and leaves the error text of the first as it was.
  if (path_.empty() || committed_) return false;
  committed_ = true;  // delivered or not, the file is gone now
  error_ = deliver(path_, target_);
  return error_.empty();
}

std::string write_OutputFile(const std::string& target, std::string_view bytes) {
  if (target == kStandardOutput) {
    if (write_All(standardOutput, bytes)) return {};
    return "cannot write to standard output: " + reason(errno);
  }
  ReplacingFile file(target);
  if (file) std::fwrite(bytes.data(), 1, bytes.size(), file.file());
  if (!file.commit()) return "cannot write " + target + ": " + file.error();
  return {};
}

std::string produce_OutputFile(const std::string& target,
                               const std::function<bool(const std::string& path, std::string& error)>& produce) {
  if (is_File(target)) {
    // Clears what an earlier output left behind, so that a system error found below belongs to
    // this call.
    clear_ReplacingError();
    std::string why;
    // Here produce gets the target's own path, while below it gets a temporary one that is
    // delivered only after it succeeds.
    if (produce(target, why)) return {};
    const std::string& system = last_ReplacingError();
    // The system's reason is preferred, and the producer's own text is used when there is none.
    return "cannot write " + target + ": " + (system.empty() ? why : system);
  }
  PendingFile file(target);
  if (!file.ok()) return file.error();
  std::string why;
  // Returning here destroys the uncommitted file object, which removes the partial output.
  if (!produce(file.path(), why)) return "cannot write " + target + (why.empty() ? "" : ": " + why);
  if (!file.commit()) return file.error();
  return {};
}

std::string deliver_Descriptor(int fd, const std::string& target) {
  // The descriptor may stand at its end after being written, so it is rewound first. One that
  // cannot seek, such as a pipe, is reported as an error.
  if (::lseek(fd, 0, SEEK_SET) != 0) return "cannot write " + target + ": " + reason(errno);
  if (target == kStandardOutput) {
    const std::string error = copy_Descriptor(fd);
    return error.empty() ? error : "cannot write to standard output: " + error;
  }
  ReplacingFile out(target);
  std::string error = out.error();
  std::vector<char> buffer(1 << 16);
  while (out && error.empty()) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = reason(errno);
    if (n <= 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.file()) != static_cast<std::size_t>(n)) break;
  }
  // After a failed read the commit is skipped, so a partly read input does not replace the target.
  if (error.empty() && !out.commit()) error = out.error();
  return error.empty() ? error : "cannot write " + target + ": " + error;
}

}  // namespace tes::batch
