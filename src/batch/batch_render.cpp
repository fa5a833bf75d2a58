#include "batch/batch_render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "batch/batch_files.h"

namespace tes::batch {

namespace {

// The progress line waits this long, so that short renders stay quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);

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

}  // namespace

std::string render_Wav(const std::string& target, const SynthState& state, const plat::RenderSettings& settings,
                       double* seconds) {
  const std::vector<plat::TimedMidi> messages = render_Messages(state);
  const RenderFolder folder(staging_Folder(target));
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
