#include "gen_file/replacing_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace tes {

namespace {

namespace fs = std::filesystem;

// Links followed before a target counts as a loop.
constexpr int kMaxLinks = 40;
// Marks the named temporaries: ".NAME.tes~PID~XXXXXX".
constexpr std::string_view kTempMark = ".tes~";
constexpr std::size_t kTempSuffix = 6;
// A long target name is shortened in its temporary's name, which must stay
// within the file system's name limit.
constexpr std::size_t kTempNameChars = 100;
constexpr int kNameAttempts = 100;

std::string lastError;

std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

enum class Kind { Missing, File, Folder, Stream };

// Where a target's bytes really go.
struct Destination {
  fs::path path;
  Kind kind = Kind::Missing;
  struct stat st {};
};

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
  if (::stat(d.path.c_str(), &d.st) != 0) return d;
  d.kind = S_ISREG(d.st.st_mode) ? Kind::File : S_ISDIR(d.st.st_mode) ? Kind::Folder : Kind::Stream;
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

mode_t new_FileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The old file's owner (where we may give it) and mode go to the new one.
void copy_Ownership(int fd, const Destination& d) {
  if (d.kind != Kind::File) {
    ::fchmod(fd, new_FileMode());
    return;
  }
  if ((d.st.st_uid != ::geteuid() || d.st.st_gid != ::getegid()) && ::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), d.st.st_gid);
  }
  ::fchmod(fd, d.st.st_mode & 07777);
}

// Six characters that differ between calls and processes.
std::string unique_Suffix() {
  static std::atomic<unsigned> counter{0};
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long long v = static_cast<unsigned long long>(
                             std::chrono::steady_clock::now().time_since_epoch().count()) *
                             2654435761ULL +
                         counter.fetch_add(1) * 40503ULL + static_cast<unsigned long long>(::getpid());
  std::string s(kTempSuffix, 'x');
  for (char& c : s) {
    c = letters[v % letters.size()];
    v /= letters.size();
  }
  return s;
}

std::string temp_Prefix(const fs::path& real) {
  const std::string name = real.filename().string().substr(0, kTempNameChars);
  return "." + name + std::string(kTempMark) + std::to_string(::getpid()) + "~";
}

// A named temporary beside `real`, made exclusively; -1 (errno set) when
// it cannot be made.
int make_NamedTemp(const fs::path& real, std::string& temp) {
  std::string pattern = (folder_Of(real) / (temp_Prefix(real) + "XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) temp = pattern;
  return fd;
}

bool proc_Links() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string proc_Path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives an unnamed file the name `name`; errno set when it fails.
bool link_Unnamed(int fd, const std::string& name) {
  return ::linkat(AT_FDCWD, proc_Path(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The process a named temporary belongs to, 0 when the name is not one.
pid_t temp_Owner(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos) return 0;
  std::string_view rest = name.substr(mark + kTempMark.size());
  const std::size_t tilde = rest.find('~');
  if (tilde == 0 || tilde == std::string_view::npos || rest.size() - tilde - 1 != kTempSuffix) return 0;
  long pid = 0;
  for (const char c : rest.substr(0, tilde)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

bool is_Gone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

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

// A pipe is opened without waiting for a reader: with none there the
// write would hang for ever.
int open_Stream(const Destination& d, std::string& refusal) {
  const bool pipe = S_ISFIFO(d.st.st_mode);
  const int fd = ::open(d.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
  if (fd < 0) {
    if (pipe && errno == ENXIO) refusal = "no program is reading from the pipe";
    return -1;
  }
  if (pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

const std::string& last_ReplacingError() { return lastError; }

void clear_ReplacingError() { lastError.clear(); }

std::string link_Destination(const std::string& path) { return follow_Links(path).string(); }

void remove_DeadTemporaries(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_Gone(temp_Owner(name))) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

int open_UnnamedFile(const std::string& folder, std::string& error) {
  const std::string where = folder.empty() ? "." : folder;
  int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // No unnamed files here: a named one, gone again at once.
  std::string path;
  fd = make_NamedTemp(fs::path(where) / "staged", path);
  if (fd < 0) {
    error = reason(errno);
    return -1;
  }
  ::unlink(path.c_str());
  return fd;
}

ReplacingFile::ReplacingFile(const std::string& target) {
  const Destination d = destination_Of(target);
  target_ = d.path.string();
  int fd = -1;
  if (d.kind == Kind::Stream) {
    std::string refusal;
    fd = open_Stream(d, refusal);
    if (fd < 0 && !refusal.empty()) {
      fail(refusal);
      return;
    }
  } else if (const int refused = check_Replaceable(target, d); refused != 0) {
    fail(refused);
    return;
  } else {
    existed_ = d.kind == Kind::File;
    const std::string folder = folder_Of(d.path).string();
    remove_DeadTemporaries(folder);
    if (proc_Links()) fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd >= 0;
    if (!unnamed_) fd = make_NamedTemp(d.path, temp_);
    if (fd >= 0) copy_Ownership(fd, d);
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

int ReplacingFile::descriptor() const { return file_ != nullptr ? ::fileno(file_) : -1; }

void ReplacingFile::fail(int error) { fail(reason(error)); }

void ReplacingFile::fail(std::string text) {
  if (!error_.empty()) return;
  error_ = std::move(text);
  lastError = error_;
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

// An unnamed file gets the target's name directly when there was none, else
// a temporary name that is then renamed over the old file; a named
// temporary is renamed. errno set when it fails.
bool ReplacingFile::put_InPlace() {
  if (!unnamed_) return std::rename(temp_.c_str(), target_.c_str()) == 0;
  const int fd = ::fileno(file_);
  if (!existed_ && link_Unnamed(fd, target_)) return true;
  if (!existed_ && errno != EEXIST) return false;
  const fs::path folder = folder_Of(target_);
  const std::string prefix = temp_Prefix(target_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = (folder / (prefix + unique_Suffix())).string();
    if (!link_Unnamed(fd, name)) {
      if (errno == EEXIST) continue;
      return false;
    }
    temp_ = name;
    return std::rename(temp_.c_str(), target_.c_str()) == 0;
  }
  return false;
}

bool ReplacingFile::commit() {
  if (file_ == nullptr) {
    fail(EBADF);
    return false;
  }
  const bool streaming = temp_.empty() && !unnamed_;
  // A write that failed earlier left the stream's error flag and errno.
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  int error = errno;
  if (ok && !streaming && ::fsync(::fileno(file_)) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && !streaming && !put_InPlace()) {
    ok = false;
    error = errno;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && !closed) {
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
    if (const int refused = check_Replaceable(target, d); refused != 0) {
      error = reason(refused);
    } else if (!sync_File(finished)) {
      error = reason(errno);
    } else {
      if (const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        copy_Ownership(fd, d);
        ::close(fd);
      }
      if (std::rename(finished.c_str(), d.path.c_str()) == 0) return {};
      if (errno != EXDEV) error = reason(errno);
    }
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
