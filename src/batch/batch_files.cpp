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

namespace fs = std::filesystem;

// The real standard output once reserve_StandardOutput ran; until then 1.
int standardOutput = STDOUT_FILENO;

// Links followed before a target counts as a loop.
constexpr int kMaxLinks = 40;

std::string reason(int error) { return std::strerror(error); }

// Where an output goes.
struct Place {
  enum Kind { StandardOutput, Stream, File };
  Kind kind = File;
  fs::path path;    // Stream, File: what is written
  fs::path folder;  // where it is made first
};

// The end of a chain of symbolic links, also when the last one points at
// nothing yet.
fs::path follow_Links(fs::path p) {
  std::error_code ec;
  for (int n = 0; n < kMaxLinks && fs::is_symlink(p, ec); ++n) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

Place place_Of(const std::string& target) {
  Place place;
  if (target == kStandardOutput) {
    place.kind = Place::StandardOutput;
    place.folder = plat::private_Dir();
    return place;
  }
  place.path = follow_Links(target);
  std::error_code ec;
  const fs::file_status status = fs::status(place.path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    place.kind = Place::Stream;
    place.folder = plat::private_Dir();
    return place;
  }
  place.folder = place.path.parent_path();
  if (place.folder.empty()) place.folder = ".";
  return place;
}

bool write_All(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Copies the file's bytes to an open descriptor; empty, or the reason.
std::string copy_To(const std::string& path, int to) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return reason(errno);
  std::vector<char> buffer(1 << 16);
  std::string error;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = reason(errno);
    if (n <= 0) break;
    if (!write_All(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      error = reason(errno);
      break;
    }
  }
  ::close(fd);
  return error;
}

// The finished file's bytes reach the disk before it takes the target's name.
bool sync_File(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Puts the finished file in place; empty, or the reason.
std::string deliver(const std::string& finished, const std::string& target) {
  const Place place = place_Of(target);
  switch (place.kind) {
    case Place::StandardOutput: {
      const std::string error = copy_To(finished, standardOutput);
      return error.empty() ? error : "cannot write to standard output: " + error;
    }
    case Place::Stream: {
      const int fd = ::open(place.path.c_str(), O_WRONLY);
      if (fd < 0) return "cannot write " + target + ": " + reason(errno);
      std::string error = copy_To(finished, fd);
      if (::close(fd) != 0 && error.empty()) error = reason(errno);
      return error.empty() ? error : "cannot write " + target + ": " + error;
    }
    case Place::File:
      if (!sync_File(finished) || std::rename(finished.c_str(), place.path.c_str()) != 0)
        return "cannot write " + target + ": " + reason(errno);
      return {};
  }
  return {};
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

std::string staging_Folder(const std::string& target) { return place_Of(target).folder.string(); }

PendingFile::PendingFile(const std::string& target) : target_(target) {
  const Place place = place_Of(target);
  if (place.folder.empty()) {
    error_ = "cannot write " + target + ": no private folder";
    return;
  }
  std::string name = place.kind == Place::File ? place.path.filename().string() : std::string("output");
  if (name.empty() || name == "." || name == "..") {
    error_ = "cannot write " + target + ": it names a folder, not a file";
    return;
  }
  std::string pattern = (place.folder / ("." + name + ".XXXXXX")).string();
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
  error_ = deliver(path_, target_);
  if (!error_.empty()) return false;
  // A renamed file is gone from its temporary name; a copied one is removed.
  committed_ = place_Of(target_).kind == Place::File;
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
  const std::string error = deliver(finished, target);
  std::remove(finished.c_str());
  return error;
}

}  // namespace tes::batch
