// Rendering the run's music offline: the synthesizer state the fires left
// (programs, controllers, pitch bends) and the event list as the player
// sends it.
#pragma once

#include <memory>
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

// The same render on a thread of its own while the caller goes on. start
// takes the state and the event list as they are then (they may change
// afterwards) and opens the file; finish waits, puts the file in place and
// says as render_Wav does. Going out of scope unfinished waits and leaves
// nothing.
class WavRender {
 public:
  WavRender();
  ~WavRender();
  WavRender(const WavRender&) = delete;
  WavRender& operator=(const WavRender&) = delete;
  void start(const std::string& target, const SynthState& state, const plat::RenderSettings& settings = {});
  bool started() const { return job_ != nullptr; }
  std::string finish(double* seconds = nullptr);

 private:
  struct Job;
  std::unique_ptr<Job> job_;
};

}  // namespace tes::batch
