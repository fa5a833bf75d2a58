// Rendering the run's music offline: the synthesizer state the fires left
// (programs, controllers, pitch bends) and the event list as the player
// sends it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/midi_device.h"

namespace tes::batch {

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

// Renders the state and then the event list (as the player would send it at
// the tempo in force) into a WAV file at `target` ("-": standard output),
// with the sound font, gain and sample rate of `settings`.
// Shows progress on standard error when that is a terminal and the render
// takes a while. Empty on success, else the reason; `seconds` gets the
// length.
std::string render_Wav(const std::string& target, const SynthState& state,
                       const plat::RenderSettings& settings = {}, double* seconds = nullptr);

}  // namespace tes::batch
