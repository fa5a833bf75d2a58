#include "engine/replacing_file.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace tes {

namespace {

bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return errno != ENOENT;
  std::fclose(f);
  return true;
}

// Created exclusively, so that no other file of that name is overwritten.
std::FILE* open_TempBeside(const std::string& target, std::string& temp) {
  static unsigned counter = 0;
  const unsigned stamp = static_cast<unsigned>(std::time(nullptr)) & 0xFFFFF;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%05x%03u.tmp", stamp, (counter++) % 1000);
    temp = target + suffix;
    if (std::FILE* f = std::fopen(temp.c_str(), "wx")) return f;
    if (errno != EEXIST) break;
  }
  temp.clear();
  return nullptr;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  if (target_.empty()) return;
  // A rename would get round a target that may not be written (or replace
  // a folder's entry that is not a file at all).
  if (exists(target_)) {
    std::FILE* probe = std::fopen(target_.c_str(), "r+b");
    if (probe == nullptr) return;
    std::fclose(probe);
  }
  file_ = open_TempBeside(target_, temp_);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
}

bool ReplacingFile::commit() {
  if (file_ == nullptr) return false;
  const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (written && closed && std::rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  discard();
  return false;
}

}  // namespace tes
