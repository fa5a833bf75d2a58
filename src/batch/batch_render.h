// Rendering the run's music offline: the synthesizer state the fires left
// (programs, controllers, pitch bends) and the event list as the player
// sends it.
#pragma once

#include <string>

#include "midi/offline_render.h"

namespace tes::batch {

// The synthesizer state is kept as the desktop's bounce keeps it.
using SynthState = tes::SynthState;

// Renders the state and then the event list (as the player would send it at
// the tempo in force) into a WAV file at `target` ("-": standard output),
// with the sound font, gain and sample rate of `settings`.
// Shows progress on standard error when that is a terminal and the render
// takes a while. Empty on success, else the reason; `seconds` gets the
// length.
std::string render_Wav(const std::string& target, const SynthState& state,
                       const plat::RenderSettings& settings = {}, double* seconds = nullptr);

}  // namespace tes::batch
