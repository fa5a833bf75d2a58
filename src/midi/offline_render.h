// Rendering the music of the last fire offline, shared by the batch runner
// and the desktop's bounce: the synthesizer state the fires left (programs,
// controllers, pitch bends) and the event list as the player sends it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace tes {

// What a synthesizer keeps of the messages it was sent: per channel the
// program, the controllers and the pitch bend. Notes are not kept.
class SynthState {
 public:
  void take(std::uint32_t message);
  void take(std::span<const plat::MidiRecord> record);
  // Messages that bring a fresh synthesizer into this state, all at time 0.
  std::vector<plat::TimedMidi> messages() const;

 private:
  struct Channel {
    int program = -1;
    bool reset = false;             // "reset all controllers" came first
    std::vector<std::uint8_t> controllers;  // in the order first set
    std::uint8_t values[128] = {};
    int bend = -1;                  // 14-bit packed as sent, -1 = none
  };
  Channel channels_[16];
};

// What the program's own messages (patches, controllers, live controls)
// left in the synthesizer; the controller reset that ends a playback is not
// part of it, as in the batch runner's single fire.
SynthState& sentState();

// The state's messages, then the event list as the player sends it at the
// tempo in force.
std::vector<plat::TimedMidi> render_Messages(const SynthState& state);

// The size of the WAV file the messages make, for showing progress.
std::uintmax_t expected_WavBytes(std::span<const plat::TimedMidi> messages, int rate = plat::kRenderSampleRate);

}  // namespace tes
