#include "batch/batch_render.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "batch/batch_files.h"
#include "gen_file/replacing_file.h"
#include "midi/event_list.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

constexpr std::uint8_t kResetAllControllers = 121;
constexpr std::uint8_t kFirstModeMessage = 120;  // 120..127 act on notes, not on state

// The progress line waits this long, so that short renders stay quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);

std::uint32_t pack(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

// The file the render fills: the target itself, put in place whole when the
// render is done, or for standard output and pipes an unnamed file in the
// program's private folder whose bytes go there afterwards (a WAV file is
// finished by writing its sizes at the front). Nothing is left behind by a
// render that fails or is killed.
class RenderFile {
 public:
  explicit RenderFile(const std::string& target) : target_(target) {
    if (staged(target)) {
      fd_ = open_UnnamedFile(plat::private_Dir(), error_);
    } else {
      file_ = std::make_unique<ReplacingFile>(target);
      fd_ = file_->descriptor();
      error_ = file_->error();
    }
  }
  ~RenderFile() {
    if (!file_ && fd_ >= 0) ::close(fd_);
  }
  RenderFile(const RenderFile&) = delete;
  RenderFile& operator=(const RenderFile&) = delete;
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }
  std::uintmax_t bytes() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  }
  // Empty on success, else the whole message.
  std::string finish() {
    if (file_) return file_->commit() ? std::string() : "cannot write " + target_ + ": " + file_->error();
    return deliver_Descriptor(fd_, target_);
  }

 private:
  static bool staged(const std::string& target) {
    return target == kStandardOutput || replacement_Folder(target).empty();
  }
  std::string target_;
  std::unique_ptr<ReplacingFile> file_;
  int fd_ = -1;
  std::string error_;
};

// Shows how much of the file is written while the render runs, on a
// terminal only.
class ProgressLine {
 public:
  ProgressLine(const RenderFile& file, std::uintmax_t expectedBytes, std::string label)
      : file_(file), expected_(std::max<std::uintmax_t>(expectedBytes, 1)), label_(std::move(label)) {
    if (::isatty(STDERR_FILENO)) thread_ = std::thread([this] { run(); });
  }
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void finish() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_) std::fprintf(stderr, "\rtesbatch: rendering %s: done\n", label_.c_str());
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, kQuietTime, [this] { return done_; })) return;
    do {
      const auto percent = std::min<std::uintmax_t>(99, file_.bytes() * 100 / expected_);
      std::fprintf(stderr, "\rtesbatch: rendering %s: %3u%%", label_.c_str(), static_cast<unsigned>(percent));
      std::fflush(stderr);
      shown_ = true;
    } while (!wake_.wait_for(lock, kProgressPeriod, [this] { return done_; }));
  }

  const RenderFile& file_;
  std::uintmax_t expected_;
  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;
  std::thread thread_;
};

// The size of the WAV file the messages make: 16-bit stereo frames up to the
// last message and the tail, and the header.
std::uintmax_t expected_WavBytes(const std::vector<plat::TimedMidi>& messages) {
  double lastMs = 0.0;
  for (const plat::TimedMidi& m : messages) lastMs = std::max(lastMs, m.timeMs);
  const double frames = std::floor(lastMs * plat::kRenderSampleRate / 1000.0) +
                        plat::kRenderTailSeconds * plat::kRenderSampleRate;
  return static_cast<std::uintmax_t>(frames) * 4 + 44;
}

}  // namespace

void SynthState::take(std::uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  Channel& c = channels_[status & 0x0F];
  switch (status & 0xF0) {
    case 0xC0:
      c.program = data1;
      break;
    case 0xE0:
      c.bend = data1 | (data2 << 7);
      break;
    case 0xB0:
      if (data1 == kResetAllControllers) {
        c.reset = true;
        c.controllers.clear();
        c.bend = -1;
      } else if (data1 < kFirstModeMessage) {
        if (std::find(c.controllers.begin(), c.controllers.end(), data1) == c.controllers.end())
          c.controllers.push_back(static_cast<std::uint8_t>(data1));
        c.values[data1] = static_cast<std::uint8_t>(data2);
      }
      break;
    default:
      break;  // notes come from the event list
  }
}

void SynthState::take(std::span<const plat::MidiRecord> record) {
  for (const plat::MidiRecord& r : record) take(r.message);
}

std::vector<plat::TimedMidi> SynthState::messages() const {
  std::vector<plat::TimedMidi> out;
  for (int ch = 0; ch < 16; ++ch) {
    const Channel& c = channels_[ch];
    if (c.reset) out.push_back({0.0, pack(0xB0 | ch, kResetAllControllers, 0)});
    for (std::uint8_t number : c.controllers) out.push_back({0.0, pack(0xB0 | ch, number, c.values[number])});
    if (c.program >= 0) out.push_back({0.0, pack(0xC0 | ch, c.program, 0)});
    if (c.bend >= 0) out.push_back({0.0, pack(0xE0 | ch, c.bend & 0x7F, c.bend >> 7)});
  }
  return out;
}

std::string render_Wav(const std::string& target, const SynthState& state, double* seconds) {
  std::vector<plat::TimedMidi> messages = state.messages();
  const std::vector<plat::TimedMidi> played = eventList_Messages(eventList, eventListBytes);
  messages.insert(messages.end(), played.begin(), played.end());

  RenderFile file(target);
  if (file.fd() < 0) return "cannot write " + target + ": " + file.error();
  ProgressLine progress(file, expected_WavBytes(messages), target == kStandardOutput ? std::string("WAV") : target);
  const bool ok = plat::midi_RenderWav(messages, file.fd(), seconds);
  progress.finish();
  if (!ok) return "cannot write " + target + ": " + plat::midi_LastError();
  return file.finish();
}

}  // namespace tes::batch
