// Sound files played synchronously through FluidSynth's audio drivers, with
// libsndfile decoding the file.
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/log.h"
#include "platform/qt_bridge.h"
#include "platform/system.h"

namespace plat {
namespace detail {

namespace {

// Plays one cue and returns when it is over. play_Sound gives the path to an observer if one is
// set; otherwise it decodes the file into two float channels, or falls back on a generated beep,
// and hands them to play. From there the audio driver pulls blocks through feed, which moves the
// shared atomic position forward, while the calling thread polls that position until it reaches
// the end.
constexpr int kBeepRate = 44100;
constexpr double kMaxSeconds = 30.0;  // longer files are cut: a cue blocks the program

struct Samples {
  int rate = kBeepRate;
  std::vector<float> left, right;
};

struct Playback {
  const Samples* samples = nullptr;
  std::atomic<std::size_t> pos{0};
};

std::function<void(const std::string&)>& sound_Observer() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

// Fills out with at most kMaxSeconds of audio, 1,323,000 frames at 44,100 Hz. Mono goes to both
// sides, and channels past the second are dropped. False means nothing could be decoded, and the
// caller then beeps.
bool decode(const std::string& path, Samples& out) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return false;
  const bool usable = info.channels > 0 && info.samplerate > 0 && info.frames > 0;
  if (usable) {
    const auto frames = static_cast<std::size_t>(
        std::min<double>(static_cast<double>(info.frames), kMaxSeconds * info.samplerate));
    std::vector<float> buf(frames * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, buf.data(), static_cast<sf_count_t>(frames));
    const auto n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    out.rate = info.samplerate;
    out.left.resize(n);
    out.right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float* frame = &buf[i * static_cast<std::size_t>(info.channels)];
      out.left[i] = frame[0];
      out.right[i] = info.channels > 1 ? frame[1] : frame[0];
    }
  }
  sf_close(file);
  return usable && !out.left.empty();
}

// A short soft beep: 880 Hz for 150 ms with faded ends.
Samples beep() {
  Samples s;
  const int n = kBeepRate * 150 / 1000;
  const int fade = kBeepRate / 200;
  s.left.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Rises over the first 220 samples (about 5 ms) and falls over the last 220 of 6,615, so
    // neither end clicks: sample 110 has half the level.
    const double env = std::min({1.0, i / static_cast<double>(fade), (n - i) / static_cast<double>(fade)});
    s.left[static_cast<std::size_t>(i)] =
        static_cast<float>(0.25 * env * std::sin(2.0 * std::numbers::pi * 880.0 * i / kBeepRate));
  }
  s.right = s.left;
  return s;
}

// Called by the driver for each block. Past the last sample it writes nothing more, and the
// position stays at the sample count, which is what play waits for.
int feed(void* data, int len, int, float*[], int nout, float* out[]) {
  auto* p = static_cast<Playback*>(data);
  const Samples& s = *p->samples;
  std::size_t at = p->pos.load();
  for (int i = 0; i < len; ++i, ++at) {
    if (at >= s.left.size()) break;
    if (nout > 0) out[0][i] = s.left[at];
    if (nout > 1) out[1][i] = s.right[at];
  }
  p->pos.store(std::min(at, s.left.size()));
  return FLUID_OK;
}

bool play(const Samples& samples) {
  log_CaptureLibraries();  // a machine without sound would print every failed try
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", samples.rate);
  Playback playback;
  playback.samples = &samples;
  fluid_audio_driver_t* driver = new_fluid_audio_driver2(settings, feed, &playback);
  if (!driver) {
    delete_fluid_settings(settings);
    return false;
  }
  using namespace std::chrono;
  // The beep's 6,615 samples make 150 ms, so its wait gives up after 2.15 s; without that limit a
  // driver that stops calling feed would block the program for good.
  const auto length = milliseconds(1000 * static_cast<long long>(samples.left.size()) / samples.rate);
  const auto deadline = steady_clock::now() + length + seconds(2);
  while (playback.pos.load() < samples.left.size() && steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  // Let the driver's last buffer reach the speakers.
  std::this_thread::sleep_for(milliseconds(60));
  // The driver goes first: until it is deleted, feed reads playback and samples through plain
  // pointers into this call.
  delete_fluid_audio_driver(driver);
  delete_fluid_settings(settings);
  return true;
}

}  // namespace

void sound_Shutdown() { sound_Observer() = nullptr; }

}  // namespace detail

using namespace detail;

bool play_Sound(const std::string& path) {
  // The observer comes before the headless test, so it hears of cues there too.
  if (sound_Observer()) {
    sound_Observer()(path);
    return true;
  }
  if (is_Headless()) return true;
  Samples samples;
  if (!decode(path, samples)) samples = beep();
  return play(samples);
}

void set_SoundObserver(std::function<void(const std::string&)> observer) {
  sound_Observer() = std::move(observer);
}

}  // namespace plat
