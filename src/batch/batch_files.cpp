#include "batch/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/system.h"

namespace tes::batch {

namespace {

// The real standard output once reserve_StandardOutput ran; until then 1.
int standardOutput = STDOUT_FILENO;

std::string reason(int error) { return std::strerror(error); }

bool write_All(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool copy_ToStandardOutput(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = reason(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_All(standardOutput, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      error = "standard output: " + reason(errno);
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// The finished file's bytes reach the disk before it takes the target's name.
bool sync_File(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void reserve_StandardOutput() {
  if (standardOutput != STDOUT_FILENO) return;
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0) return;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(saved);
    return;
  }
  standardOutput = saved;
}

PendingFile::PendingFile(const std::string& target) : target_(target) {
  namespace fs = std::filesystem;
  fs::path folder;
  std::string name;
  if (target == kStandardOutput) {
    folder = plat::private_Dir();
    name = "output";
    if (folder.empty()) {
      error_ = "no private folder for standard output";
      return;
    }
  } else {
    const fs::path p(target);
    name = p.filename().string();
    folder = p.parent_path();
    if (folder.empty()) folder = ".";
    if (name.empty() || name == "." || name == "..") {
      error_ = "cannot write " + target + ": it names a folder, not a file";
      return;
    }
  }
  std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error_ = "cannot write " + target + ": " + reason(errno);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  path_ = pattern;
}

PendingFile::~PendingFile() {
  if (!path_.empty() && !committed_) std::remove(path_.c_str());
}

bool PendingFile::commit() {
  if (path_.empty()) return false;
  if (target_ == kStandardOutput) {
    std::string why;
    if (!copy_ToStandardOutput(path_, why)) {
      error_ = "cannot write to standard output: " + why;
      return false;
    }
    return true;
  }
  if (!sync_File(path_) || std::rename(path_.c_str(), target_.c_str()) != 0) {
    error_ = "cannot write " + target_ + ": " + reason(errno);
    return false;
  }
  committed_ = true;
  return true;
}

std::string write_OutputFile(const std::string& target, std::string_view bytes) {
  return produce_OutputFile(target, [&](const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
      error = reason(errno);
      return false;
    }
    const bool written = write_All(fd, bytes);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) error = reason(written ? errno : writeError);
    return written && closed;
  });
}

std::string produce_OutputFile(const std::string& target,
                               const std::function<bool(const std::string& path, std::string& error)>& produce) {
  PendingFile file(target);
  if (!file.ok()) return file.error();
  std::string why;
  if (!produce(file.path(), why)) return "cannot write " + target + (why.empty() ? "" : ": " + why);
  if (!file.commit()) return file.error();
  return {};
}

std::string place_OutputFile(const std::string& finished, const std::string& target) {
  std::string error;
  if (target == kStandardOutput) {
    if (!copy_ToStandardOutput(finished, error)) error = "cannot write to standard output: " + error;
  } else if (!sync_File(finished) || std::rename(finished.c_str(), target.c_str()) != 0) {
    error = "cannot write " + target + ": " + reason(errno);
  }
  std::remove(finished.c_str());
  return error;
}

}  // namespace tes::batch
