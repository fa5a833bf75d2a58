// Offline rendering: timed short messages through the synthesizer into a WAV
// file, block by block, with no audio driver and no waiting.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "platform/midi_backends.h"
#include "platform/midi_device.h"
#include "platform/midi_fluid.h"

namespace plat {

namespace {

constexpr int kBlockFrames = 4096;
constexpr int kBytesPerFrame = 4;  // 16-bit stereo
// A WAV file counts its bytes in 32 bits.
constexpr std::int64_t kMaxFrames = (std::int64_t{0xFFFFFFFF} - 1024) / kBytesPerFrame;

std::int64_t frame_At(double timeMs, int sampleRate) {
  if (!(timeMs > 0.0)) return 0;  // also catches NaN
  const double frames = std::floor(timeMs * sampleRate / 1000.0);
  return frames >= static_cast<double>(kMaxFrames) ? kMaxFrames : static_cast<std::int64_t>(frames);
}

// The system's reason when there is one: a full disk, a file size limit.
void write_Failed() {
  const int error = errno;
  midi_detail::set_Error(std::string("the WAV file could not be written") +
                         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

struct SndFileClose {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

class Renderer {
 public:
  Renderer(midi_detail::FluidSynth& fluid, SNDFILE* file)
      : fluid_(fluid), file_(file), buffer_(kBlockFrames * 2) {}
  // Renders up to the frame; false when the file could not take it.
  bool render_To(std::int64_t frame) {
    while (done_ < frame) {
      const int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, frame - done_));
      if (fluid_synth_write_s16(fluid_.synth(), n, buffer_.data(), 0, 2, buffer_.data(), 1, 2) != FLUID_OK)
        return false;
      if (sf_writef_short(file_, buffer_.data(), n) != n) return false;
      done_ += n;
    }
    return true;
  }
  std::int64_t done() const { return done_; }

 private:
  midi_detail::FluidSynth& fluid_;
  SNDFILE* file_;
  std::vector<short> buffer_;
  std::int64_t done_ = 0;
};

}  // namespace

bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, double* seconds) {
  return midi_RenderWav(messages, fd, RenderSettings{}, seconds);
}

bool midi_RenderWav(std::span<const TimedMidi> messages, int fd, const RenderSettings& settings,
                    double* seconds) {
  const int rate = settings.sampleRate;
  if (rate < 8000 || rate > 192000) {
    midi_detail::set_Error("the sample rate must be 8000 to 192000 Hz");
    return false;
  }
  midi_detail::FluidSynth fluid;
  if (!fluid.make(rate, settings.soundFont, settings.gain)) return false;

  std::vector<TimedMidi> ordered(messages.begin(), messages.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [rate](const TimedMidi& a, const TimedMidi& b) { return frame_At(a.timeMs, rate) < frame_At(b.timeMs, rate); });
  const std::int64_t lastFrame = ordered.empty() ? 0 : frame_At(ordered.back().timeMs, rate);
  const std::int64_t totalFrames =
      lastFrame + static_cast<std::int64_t>(kRenderTailSeconds * rate);
  if (totalFrames > kMaxFrames) {
    midi_detail::set_Error("the piece is too long for a WAV file");
    return false;
  }

  // Whatever is in the file goes: the render starts it afresh.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    midi_detail::set_Error(std::string("the file cannot take a WAV render: ") + std::strerror(errno));
    return false;
  }
  errno = 0;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::unique_ptr<SNDFILE, SndFileClose> file(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
  if (!file) {
    midi_detail::set_Error(std::string("WAV file: ") + sf_strerror(nullptr));
    return false;
  }

  Renderer renderer(fluid, file.get());
  for (const TimedMidi& m : ordered) {
    if (!renderer.render_To(frame_At(m.timeMs, rate))) {
      write_Failed();
      return false;
    }
    if (midi_detail::message_Length(m.message) > 0) fluid.apply(m.message);
  }
  if (!renderer.render_To(totalFrames)) {
    write_Failed();
    return false;
  }
  if (sf_close(file.release()) != 0) {
    write_Failed();
    return false;
  }
  if (seconds) *seconds = static_cast<double>(renderer.done()) / rate;
  return true;
}

}  // namespace plat
