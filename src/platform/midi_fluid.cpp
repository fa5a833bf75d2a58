// One FluidSynth synthesizer with its sound font.
#include "platform/midi_fluid.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/effect_sends.h"
#include "platform/log.h"
#include "platform/midi_backends.h"
#include "platform/midi_device.h"

namespace plat::midi_detail {

namespace {

constexpr double kDefaultGain = 0.5;

// FluidSynth logs to the terminal by default; trying one audio driver after
// another would fill it with errors. Everything goes to the program's log;
// errors are also kept for midi_LastError().
void keep_Error(int, const char* message, void*) {
  log_Line("synth", std::string("error: ") + message);
  set_Error(std::string("synthesizer: ") + message);
}

void route_FluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    log_CaptureLibraries();
    fluid_set_log_function(FLUID_PANIC, keep_Error, nullptr);
    fluid_set_log_function(FLUID_ERR, keep_Error, nullptr);
  });
}

}  // namespace

FluidSynth::~FluidSynth() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

bool FluidSynth::make(double sampleRate) { return make(sampleRate, std::string(), -1.0); }

bool FluidSynth::make(double sampleRate, const std::string& soundFont, double gain) {
  const std::string path = soundFont.empty() ? midi_SoundFont() : soundFont;
  if (path.empty()) {
    set_Error("no General MIDI sound font found (set [MIDI] SoundFont in tessar.ini)");
    return false;
  }
  return make_Synth(sampleRate, gain) && load_SoundFont(path);
}

bool FluidSynth::make_Synth(double sampleRate, double gain, bool offline) {
  wait_ForRetiredSynths();
  route_FluidLog();
  settings_ = new_fluid_settings();
  if (!settings_) {
    set_Error("synthesizer settings could not be made");
    return false;
  }
  fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
  // The library's default gain of 0.2 is faint next to other players.
  fluid_settings_setnum(settings_, "synth.gain", gain < 0.0 ? kDefaultGain : gain);
  if (offline) {
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    // For effects inputs in and out (take_In_Effects, hand_Out_Effects):
    // with it the inputs are summed even while the effects are off, and it
    // does nothing until a plugin is added.
    fluid_settings_setint(settings_, "synth.ladspa.active", 1);
  }
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    set_Error("synthesizer could not be made");
    return false;
  }
  return true;
}

bool FluidSynth::load_SoundFont(const std::string& path) {
  soundFont_ = path;
  if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
    set_Error("sound font " + soundFont_ + " could not be loaded");
    return false;
  }
  return true;
}

void FluidSynth::apply(std::uint32_t message) {
  const int status = message & 0xFF;
  const int channel = status & 0x0F;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
    case 0x90:
      if (data2 == 0)
        fluid_synth_noteoff(synth_, channel, data1);
      else
        fluid_synth_noteon(synth_, channel, data1, data2);
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth_, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth_, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7)); break;
    default:
      if (status == 0xFF) fluid_synth_system_reset(synth_);
      break;
  }
}

namespace {

// FluidSynth hands changes to its mixer through a queue that the end of a
// later API call flushes; until then a render runs without them. A harmless
// query flushes it.
void flush_Changes(fluid_synth_t* synth) { fluid_synth_get_active_voice_count(synth); }

}  // namespace

void FluidSynth::hand_Out_Effects() {
  fluid_synth_reverb_on(synth_, -1, 0);
  fluid_synth_chorus_on(synth_, -1, 0);
  flush_Changes(synth_);
}

bool FluidSynth::take_In_Effects(const std::string& plugin, int input) {
  const bool reverb = input == kReverbInput;
  // The plugin's labels and FluidSynth's ports for the effects' inputs.
  const char* label = reverb ? "reverb-send" : "chorus-send";
  const char* port = reverb ? "Reverb:Send" : "Chorus:Send";
  fluid_ladspa_fx_t* fx = fluid_synth_get_ladspa_fx(synth_);
  if (fx && fluid_ladspa_add_effect(fx, "input", plugin.c_str(), label) == FLUID_OK &&
      fluid_ladspa_effect_set_mix(fx, "input", 1, 1.0f) == FLUID_OK &&
      fluid_ladspa_effect_link(fx, "input", "Out", port) == FLUID_OK && fluid_ladspa_activate(fx) == FLUID_OK) {
    if (reverb)
      fluid_synth_chorus_on(synth_, -1, 0);
    else
      fluid_synth_reverb_on(synth_, -1, 0);
    flush_Changes(synth_);
    return true;
  }
  set_Error("the synthesizer's effects inputs could not be set up from " + plugin);
  return false;
}

void load_OnOneThread() {
  // Looked up rather than linked: a FluidSynth built without OpenMP has none.
  using SetThreads = void (*)(int);
  static const auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (setThreads) setThreads(1);
}

}  // namespace plat::midi_detail
