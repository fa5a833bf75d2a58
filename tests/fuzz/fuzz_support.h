// Shared by the fuzz programs: the folder their inputs are written to, and
// the file each input is written into for the reader to open.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "shell/startup.h"

namespace fuzzsupport {

// A fresh folder for this process on a memory file system when there is
// one, so that writing each input costs no disk work; else in the
// temporary folder.
inline std::filesystem::path work_Folder(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  const std::filesystem::path dir = root / ("tes-fuzz-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// One file that holds the current input. It stays open for the whole run,
// and each input overwrites it in place: opening, truncating and closing it
// by name for every input cost the small targets a fifth of their time. The
// reader still opens it by name and sees exactly the input's bytes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool open(const std::filesystem::path& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    size_ = 0;
    return fd_ >= 0;
  }

  // False when the file could not be made to hold exactly `bytes`.
  bool write(std::string_view bytes) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) {
        size_ = kUnknownSize;  // the next input cuts whatever this one left
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    if (bytes.size() < size_ && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      size_ = kUnknownSize;
      return false;
    }
    size_ = bytes.size();
    return true;
  }

  bool write(const unsigned char* data, std::size_t size) {
    return write(std::string_view(reinterpret_cast<const char*>(data), size));
  }

 private:
  static constexpr std::size_t kUnknownSize = ~std::size_t{0};
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The platform without a display and the system on the offline MIDI output,
// with the choice files of `home` and a fixed seed; false when either fails.
inline bool start_OfflineSystem(int* argc, char*** argv, const std::filesystem::path& home) {
  if (!plat::init_Application(*argc, *argv, true, true)) return false;
  tes::StartOptions options;
  options.midiOutput = "offline";
  options.homeDir = home.string();
  options.seed = 1;
  return tes::start_System(options) == 0;
}

}  // namespace fuzzsupport
