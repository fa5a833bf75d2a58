#include "batch/batch_render.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "batch/batch_files.h"
#include "midi/event_list.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kResetAllControllers = 121;
constexpr std::uint8_t kFirstModeMessage = 120;  // 120..127 act on notes, not on state

// The progress line waits this long, so that short renders stay quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);

std::uint32_t pack(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

// A folder of its own beside the target, so that the render's growing file
// can be watched; removed with whatever is left in it.
class RenderFolder {
 public:
  explicit RenderFolder(const std::string& target) {
    const std::string base = staging_Folder(target);
    std::string pattern = (fs::path(base.empty() ? "." : base) / ".tesbatch-render-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
    else
      error_ = std::strerror(errno);
  }
  ~RenderFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  RenderFolder(const RenderFolder&) = delete;
  RenderFolder& operator=(const RenderFolder&) = delete;
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  std::uintmax_t bytes() const {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(path_, ec)) {
      std::error_code sizeError;
      const std::uintmax_t n = e.file_size(sizeError);
      if (!sizeError) total += n;
    }
    return total;
  }

 private:
  std::string path_;
  std::string error_;
};

// Shows how much of the file is written while the render runs, on a
// terminal only.
class ProgressLine {
 public:
  ProgressLine(const RenderFolder& folder, std::uintmax_t expectedBytes, std::string label)
      : folder_(folder), expected_(std::max<std::uintmax_t>(expectedBytes, 1)), label_(std::move(label)) {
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
      const auto percent = std::min<std::uintmax_t>(99, folder_.bytes() * 100 / expected_);
      std::fprintf(stderr, "\rtesbatch: rendering %s: %3u%%", label_.c_str(), static_cast<unsigned>(percent));
      std::fflush(stderr);
      shown_ = true;
    } while (!wake_.wait_for(lock, kProgressPeriod, [this] { return done_; }));
  }

  const RenderFolder& folder_;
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
std::uintmax_t expected_WavBytes(const std::vector<plat::TimedMidi>& messages, int rate) {
  double lastMs = 0.0;
  for (const plat::TimedMidi& m : messages) lastMs = std::max(lastMs, m.timeMs);
  const double frames = std::floor(lastMs * rate / 1000.0) + plat::kRenderTailSeconds * rate;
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

std::string render_Wav(const std::string& target, const SynthState& state, const plat::RenderSettings& settings,
                       double* seconds) {
  std::vector<plat::TimedMidi> messages = state.messages();
  const std::vector<plat::TimedMidi> played = eventList_Messages(eventList, eventListBytes);
  messages.insert(messages.end(), played.begin(), played.end());

  const RenderFolder folder(target);
  if (folder.path().empty()) return "cannot write " + target + ": " + folder.error();
  const std::string rendered = folder.path() + "/render.wav";
  ProgressLine progress(folder, expected_WavBytes(messages, settings.sampleRate),
                        target == kStandardOutput ? std::string("WAV") : target);
  const bool ok = plat::midi_RenderWav(messages, rendered, settings, seconds);
  progress.finish();
  if (!ok) return "cannot write " + target + ": " + plat::midi_LastError();
  return place_OutputFile(rendered, target);
}

}  // namespace tes::batch
