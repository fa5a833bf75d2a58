// The embedded synthesizer as the live MIDI output: FluidSynth playing
// through the audio driver that [MIDI] AudioDriver chooses.
//
// The synthesizer is rendered in our own audio callback, and every message
// reaches it there at the sample of its deadline: the sample clock is mapped
// onto the monotonic clock, so what the playback thread hands over early is
// heard on time whatever that thread does afterwards.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/midi_backends.h"
#include "platform/midi_fluid.h"
#include "platform/midi_timed_queue.h"
#include "platform/system.h"

namespace plat::midi_detail {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr std::int64_t kLeadMarginNs = 3'000'000;
// After this long without timed messages the clock mapping starts afresh, so
// that a slow drift of the sound card's clock never piles up.
constexpr std::int64_t kRemapIdleNs = 2'000'000'000;

struct LiveSynth {
  FluidSynth fluid;
  fluid_audio_driver_t* driver = nullptr;
  double rate = kSampleRate;
  TimedQueue queue;  // due times in nanoseconds of clock_Ns()

  // The audio callback's own.
  std::int64_t rendered = 0;            // samples so far
  std::int64_t sampleZeroNs = 0;        // clock_Ns() of sample 0, earliest seen
  std::int64_t lastTimedNs = 0;         // when a timed message was last pending
  bool mapped = false;
  std::atomic<int> longestBuffer{0};    // frames of the largest buffer asked for

  ~LiveSynth() {
    // The driver's thread reads the synthesizer: it goes first.
    if (driver) delete_fluid_audio_driver(driver);
  }
};
std::unique_ptr<LiveSynth> live;

void render_Span(LiveSynth& s, int from, int to, int nfx, float* fx[], int nout, float* out[]) {
  if (to <= from) return;
  std::array<float*, 16> dry{};
  std::array<float*, 16> wet{};
  const int outs = std::min<int>(nout, dry.size());
  for (int k = 0; k < outs; ++k) dry[k] = out[k] + from;
  if (nfx == 0) {
    // Drivers without effect buffers: reverb and chorus go into the dry ones.
    for (int k = 0; k < 4 && outs > 0; ++k) wet[k] = dry[k % outs];
    fluid_synth_process(s.fluid.synth(), to - from, outs > 0 ? 4 : 0, wet.data(), outs, dry.data());
  } else {
    const int fxs = std::min<int>(nfx, wet.size());
    for (int k = 0; k < fxs; ++k) wet[k] = fx[k] + from;
    fluid_synth_process(s.fluid.synth(), to - from, fxs, wet.data(), outs, dry.data());
  }
}

int render_Audio(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  LiveSynth& s = *static_cast<LiveSynth*>(data);
  if (len > s.longestBuffer.load(std::memory_order_relaxed)) s.longestBuffer.store(len, std::memory_order_relaxed);
  const std::int64_t now = clock_Ns();
  const auto nsPerSample = 1e9 / s.rate;
  const std::int64_t zeroHere = now - static_cast<std::int64_t>(static_cast<double>(s.rendered) * nsPerSample);
  TimedQueue& q = s.queue;
  q.take();
  // Sample 0 is placed as early as the callbacks allow: a message due now
  // then always falls on a sample not yet rendered.
  const bool timedPending = q.pending_Count() > 0 && q.pending(q.pending_Count() - 1).due != 0;
  if (!s.mapped || (!timedPending && now - s.lastTimedNs > kRemapIdleNs)) {
    s.sampleZeroNs = zeroHere;
    s.mapped = true;
  }
  s.sampleZeroNs = std::min(s.sampleZeroNs, zeroHere);
  if (timedPending) s.lastTimedNs = now;

  int done = 0;
  std::size_t played = 0;
  for (; played < q.pending_Count(); ++played) {
    const TimedBytes& e = q.pending(played);
    int at = 0;
    if (e.due != 0) {
      const auto sample = static_cast<std::int64_t>(static_cast<double>(e.due - s.sampleZeroNs) / nsPerSample);
      if (sample >= s.rendered + len) break;  // a later buffer's
      at = static_cast<int>(std::max<std::int64_t>(sample - s.rendered, 0));
    }
    at = std::max(at, done);
    render_Span(s, done, at, nfx, fx, nout, out);
    done = at;
    s.fluid.apply(e.message);
  }
  q.consume(played);
  render_Span(s, done, len, nfx, fx, nout, out);
  s.rendered += len;
  return FLUID_OK;
}

// ---- choosing the audio driver ----------------------------------------

void add_Option(void* data, const char*, const char* option) {
  static_cast<std::vector<std::string>*>(data)->emplace_back(option);
}

std::vector<std::string> compiled_Drivers(fluid_settings_t* settings) {
  std::vector<std::string> names;
  fluid_settings_foreach_option(settings, "audio.driver", &names, add_Option);
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// The drivers to try for the [MIDI] AudioDriver setting, in order; empty
// with the reason in `why` when none can be.
std::vector<std::string> plan_Drivers(const std::vector<std::string>& compiled, std::string& why) {
  const std::string wanted = lower(profile_String(settings_Path(), "MIDI", "AudioDriver", "auto"));
  std::vector<std::string> plan;
  if (wanted.empty() || wanted == "auto") {
    for (const char* name : {"pipewire", "pulseaudio", "jack", "alsa"}) {
      if (!has(compiled, name)) continue;
      // JACK only when a server already runs: asking for it may start one.
      if (std::string_view(name) == "jack" && !jack_ServerRunning()) continue;
      plan.emplace_back(name);
    }
    if (plan.empty()) why = "no audio driver for the synthesizer";
    return plan;
  }
  if (wanted == "pipewire" && !has(compiled, "pipewire") && has(compiled, "pulseaudio")) {
    log_Line("synth", "this FluidSynth has no PipeWire driver: PipeWire's PulseAudio service is used");
    return {"pulseaudio"};
  }
  if (wanted != "pipewire" && wanted != "pulseaudio" && wanted != "jack" && wanted != "alsa") {
    why = "[MIDI] AudioDriver \"" + wanted + "\" is not auto, pipewire, pulseaudio, jack or alsa";
    return plan;
  }
  if (!has(compiled, wanted)) {
    why = "this FluidSynth has no " + wanted + " audio driver";
    return plan;
  }
  if (wanted == "jack" && !jack_ServerRunning()) {
    why = "no JACK server is running for [MIDI] AudioDriver=jack (Tessarand never starts one)";
    return plan;
  }
  return {wanted};
}

// JACK sets the rate: with a server in the plan the synthesizer runs at its
// rate, which every other driver can play too.
double plan_Rate(const std::vector<std::string>& plan) {
  if (has(plan, "jack"))
    if (const int serverRate = jack_SampleRate(); serverRate > 0) return serverRate;
  return kSampleRate;
}

void prepare_Driver(fluid_settings_t* settings, const std::string& name) {
  fluid_settings_setstr(settings, "audio.driver", name.c_str());
  if (name == "jack") {
    fluid_settings_setstr(settings, "audio.jack.id", "Tessarand");
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
  }
}

std::vector<std::string> driver_Plan(std::string& why) {
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) {
    why = "synthesizer settings could not be made";
    return {};
  }
  std::vector<std::string> plan = plan_Drivers(compiled_Drivers(settings), why);
  delete_fluid_settings(settings);
  return plan;
}

}  // namespace

bool synth_Open(std::string& deviceName) {
  log_CaptureLibraries();
  std::string why;
  const std::vector<std::string> plan = driver_Plan(why);
  if (plan.empty()) {
    set_Error(why);
    return false;
  }
  auto synth = std::make_unique<LiveSynth>();
  synth->rate = plan_Rate(plan);
  if (!synth->fluid.make(synth->rate)) return false;
  int periodFrames = 0;
  fluid_settings_getint(synth->fluid.settings(), "audio.period-size", &periodFrames);
  synth->longestBuffer.store(periodFrames);
  std::string tried;
  for (const std::string& name : plan) {
    prepare_Driver(synth->fluid.settings(), name);
    set_Error("");
    synth->driver = new_fluid_audio_driver2(synth->fluid.settings(), render_Audio, synth.get());
    if (synth->driver) {
      deviceName = "synth (" + name + ", " + synth->fluid.soundFont() + ")";
      log_Line("synth", "playing through " + name + " at " + std::to_string(static_cast<int>(synth->rate)) + " Hz");
      live = std::move(synth);
      return true;
    }
    // FluidSynth's own words for the failure, when it logged an error.
    std::string why = midi_LastError();
    if (constexpr std::string_view prefix = "synthesizer: "; why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
    tried += (tried.empty() ? "" : "; ") + name + (why.empty() ? std::string() : ": " + why);
  }
  // Without a way to make sound the synthesizer is no output at all.
  set_Error("no audio output for the synthesizer (" + tried + ")");
  return false;
}

bool synth_CanOpen() {
  log_CaptureLibraries();
  if (midi_SoundFont().empty()) return false;
  std::string why;
  const std::vector<std::string> plan = driver_Plan(why);
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", plan_Rate(plan));
  bool ok = false;
  for (const std::string& name : plan) {
    prepare_Driver(settings, name);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth) break;
    fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth);
    ok = driver != nullptr;
    if (driver) delete_fluid_audio_driver(driver);
    delete_fluid_synth(synth);
    if (ok) break;
  }
  delete_fluid_settings(settings);
  return ok;
}

void synth_Send(std::uint32_t message, std::int64_t deadlineNs) {
  if (live) live->queue.push(message, message_Length(message), deadlineNs);
}

void synth_DropPending() {
  if (live) live->queue.drop_Timed();
}

std::int64_t synth_LeadNs() {
  if (!live) return 0;
  const int frames = live->longestBuffer.load(std::memory_order_relaxed);
  return static_cast<std::int64_t>(frames * 1e9 / live->rate) + kLeadMarginNs;
}

void synth_Close() { live.reset(); }

}  // namespace plat::midi_detail
