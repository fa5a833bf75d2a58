// The embedded synthesizer as the live MIDI output: FluidSynth playing
// through its own audio driver.
#include <array>
#include <memory>
#include <string>

#include "platform/midi_backends.h"
#include "platform/midi_fluid.h"

namespace plat::midi_detail {

namespace {

struct LiveSynth {
  FluidSynth fluid;
  fluid_audio_driver_t* driver = nullptr;
  ~LiveSynth() {
    // The driver's thread reads the synthesizer: it goes first.
    if (driver) delete_fluid_audio_driver(driver);
  }
};
std::unique_ptr<LiveSynth> live;

// Desktop sound servers first, then the sound card. JACK is left out: asking
// for it may start a server, and JACK desktops also offer one of these.
constexpr std::array<const char*, 3> kAudioDrivers = {"pulseaudio", "pipewire", "alsa"};

}  // namespace

bool synth_Open(std::string& deviceName) {
  auto synth = std::make_unique<LiveSynth>();
  if (!synth->fluid.make(44100.0)) return false;
  std::string tried;
  for (const char* name : kAudioDrivers) {
    if (fluid_settings_setstr(synth->fluid.settings(), "audio.driver", name) == FLUID_FAILED) continue;
    synth->driver = new_fluid_audio_driver(synth->fluid.settings(), synth->fluid.synth());
    if (synth->driver) {
      deviceName = std::string("synth (") + name + ", " + synth->fluid.soundFont() + ")";
      live = std::move(synth);
      return true;
    }
    tried += tried.empty() ? name : std::string(", ") + name;
  }
  // Without a way to make sound the synthesizer is no output at all.
  set_Error("no audio output for the synthesizer (tried " + tried + ")");
  return false;
}

void synth_Send(std::uint32_t message) {
  if (live) live->fluid.apply(message);
}

void synth_Close() { live.reset(); }

}  // namespace plat::midi_detail
