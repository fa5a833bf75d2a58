// Shared by the fuzz programs: the folder their inputs are written to.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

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
