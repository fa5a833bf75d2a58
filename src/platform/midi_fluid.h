// Private to the MIDI device files: one FluidSynth synthesizer with its
// settings and sound font, used live and for offline rendering.
#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <string>

namespace plat::midi_detail {

class FluidSynth {
 public:
  FluidSynth() = default;
  ~FluidSynth();
  FluidSynth(const FluidSynth&) = delete;
  FluidSynth& operator=(const FluidSynth&) = delete;

  // Makes the synthesizer at the sample rate and loads the sound font
  // (midi_SoundFont()). False with the reason in midi_LastError().
  bool make(double sampleRate);
  // The same with a given sound font (empty: midi_SoundFont()) and gain
  // (negative: the program's default).
  bool make(double sampleRate, const std::string& soundFont, double gain);
  // The two halves of make: the synthesizer, then its sound font (a path).
  // Offline synthesizers leave the samples unlocked: nothing waits on a page
  // fault there, and locking them costs the load and the exit time.
  bool make_Synth(double sampleRate, double gain, bool offline = false);
  bool load_SoundFont(const std::string& path);
  fluid_settings_t* settings() const { return settings_; }
  fluid_synth_t* synth() const { return synth_; }
  const std::string& soundFont() const { return soundFont_; }
  // Plays one short message (already checked by message_Length).
  void apply(std::uint32_t message);

  // For a render that runs one reverb and one chorus for several offline
  // synthesizers: this one's own effects stay silent, their inputs go out
  // through fluid_synth_process' effects buffers...
  void hand_Out_Effects();
  // ...and this one runs one of the effects (kReverbInput or kChorusInput
  // of effect_sends.h) on them: it adds them to that effect's input from
  // the source bound on its rendering thread, the other effect stays
  // silent. `plugin` is the path of tessar-sends.so. False with the reason
  // in midi_LastError().
  bool take_In_Effects(const std::string& plugin, int input);

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::string soundFont_;
};

// FluidSynth checks a loaded sound font with an OpenMP team of every core,
// which then spins for a while; a renderer loading one font per thread keeps
// each load on its own thread. Affects the calling thread only.
void load_OnOneThread();

// Waits until the synthesizers of a finished render, deleted on a thread of
// their own, are gone: the library must not make or play one meanwhile.
void wait_ForRetiredSynths();

}  // namespace plat::midi_detail
