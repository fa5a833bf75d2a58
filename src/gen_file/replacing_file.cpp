#include "gen_file/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tes {

namespace {

namespace fs = std::filesystem;

// Links followed before a target counts as a loop.
constexpr int kMaxLinks = 40;

std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

enum class Kind { Missing, File, Folder, Stream };

// Where a target's bytes really go.
struct Destination {
  fs::path path;
  Kind kind = Kind::Missing;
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

Destination destination_Of(const std::string& target) {
  Destination d;
  d.path = follow_Links(target);
  struct stat st {};
  if (::stat(d.path.c_str(), &st) != 0) return d;
  d.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Stream;
  return d;
}

fs::path folder_Of(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// 0 when a file made beside the destination may take its place, else the
// error number.
int check_Replaceable(const std::string& target, const Destination& d) {
  if (target.empty()) return ENOENT;
  const fs::path name = d.path.filename();
  if (d.kind == Kind::Folder || name.empty() || name == "." || name == "..") return EISDIR;
  if (d.kind == Kind::File && ::faccessat(AT_FDCWD, d.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// A fresh file beside the destination, with the permissions a new file of
// the target's name would get; -1 (errno set) when it cannot be made.
int make_Temp(const fs::path& real, std::string& temp) {
  std::string pattern = (folder_Of(real) / ("." + real.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  temp = pattern;
  return fd;
}

bool sync_File(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// Copies the finished file through a ReplacingFile: into a device or pipe,
// or onto another file system.
std::string copy_Into(const std::string& finished, const std::string& target) {
  std::FILE* in = std::fopen(finished.c_str(), "rb");
  if (in == nullptr) return reason(errno);
  ReplacingFile out(target);
  std::string error = out.error();
  std::array<char, 1 << 16> buffer;
  while (out) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) {
      if (std::ferror(in)) error = reason(errno);
      break;
    }
    if (std::fwrite(buffer.data(), 1, n, out.file()) != n) break;  // commit tells why
  }
  std::fclose(in);
  if (error.empty() && !out.commit()) error = out.error();
  return error;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) {
  const Destination d = destination_Of(target);
  target_ = d.path.string();
  int fd = -1;
  if (d.kind == Kind::Stream) {
    fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else if (const int refused = check_Replaceable(target, d); refused != 0) {
    fail(refused);
    return;
  } else {
    fd = make_Temp(d.path, temp_);
  }
  if (fd < 0) {
    fail(errno);
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    fail(errno);
    ::close(fd);
    discard();
  }
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::fail(int error) {
  if (error_.empty()) error_ = reason(error);
}

void ReplacingFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool ReplacingFile::commit() {
  if (file_ == nullptr) {
    fail(EBADF);
    return false;
  }
  // A write that failed earlier left the stream's error flag and errno.
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  int error = errno;
  if (ok && !temp_.empty() && ::fsync(::fileno(file_)) != 0) {
    ok = false;
    error = errno;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && !closed) {
    ok = false;
    error = errno;
  }
  if (ok && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    fail(error);
    discard();
    return false;
  }
  temp_.clear();
  return true;
}

std::string replacement_Folder(const std::string& target) {
  const Destination d = destination_Of(target);
  return d.kind == Kind::Stream ? std::string() : folder_Of(d.path).string();
}

std::string place_File(const std::string& finished, const std::string& target) {
  const Destination d = destination_Of(target);
  if (d.kind != Kind::Stream) {
    std::string error;
    if (const int refused = check_Replaceable(target, d); refused != 0)
      error = reason(refused);
    else if (!sync_File(finished))
      error = reason(errno);
    else if (std::rename(finished.c_str(), d.path.c_str()) == 0)
      return {};
    else if (errno != EXDEV)
      error = reason(errno);
    if (!error.empty()) {
      ::unlink(finished.c_str());
      return error;
    }
  }
  const std::string error = copy_Into(finished, target);
  ::unlink(finished.c_str());
  return error;
}

}  // namespace tes
