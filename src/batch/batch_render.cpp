#include "batch/batch_render.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/batch_files.h"
#include "gen_file/replacing_file.h"
#include "platform/system.h"

namespace tes::batch {

namespace {

// The progress line waits this long, so that short renders stay quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kProgressPeriod = std::chrono::milliseconds(200);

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

}  // namespace

struct WavRender::Job {
  Job(const std::string& target, const SynthState& state, const plat::RenderSettings& renderSettings)
      : file(target),
        messages(render_Messages(state)),
        settings(renderSettings),
        progress(file, expected_WavBytes(messages, settings.sampleRate),
                 target == kStandardOutput ? std::string("WAV") : target),
        target(target) {}

  void run() { ok = plat::midi_RenderWav(messages, file.fd(), settings, &seconds); }

  RenderFile file;
  std::vector<plat::TimedMidi> messages;
  plat::RenderSettings settings;
  ProgressLine progress;
  std::string target;
  bool ok = false;
  double seconds = 0;
  std::thread thread;
};

WavRender::WavRender() = default;

WavRender::~WavRender() {
  if (job_ && job_->thread.joinable()) job_->thread.join();
}

void WavRender::start(const std::string& target, const SynthState& state, const plat::RenderSettings& settings) {
  job_ = std::make_unique<Job>(target, state, settings);
  if (job_->file.fd() < 0) return;
  try {
    job_->thread = std::thread([job = job_.get()] { job->run(); });
  } catch (const std::system_error&) {
    job_->run();  // no thread to spare: here and now
  }
}

std::string WavRender::finish(double* seconds) {
  if (!job_) return {};
  const std::unique_ptr<Job> job = std::move(job_);
  if (job->file.fd() < 0) return "cannot write " + job->target + ": " + job->file.error();
  if (job->thread.joinable()) job->thread.join();
  job->progress.finish();
  if (!job->ok) return "cannot write " + job->target + ": " + plat::midi_LastError();
  if (seconds) *seconds = job->seconds;
  return job->file.finish();
}

std::string render_Wav(const std::string& target, const SynthState& state, const plat::RenderSettings& settings,
                       double* seconds) {
  WavRender render;
  render.start(target, state, settings);
  return render.finish(seconds);
}

}  // namespace tes::batch
