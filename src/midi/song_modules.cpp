// Tempo and length settings, and the MIDI modules whose firing has no
// effect of its own (their controls act elsewhere or not at all).
#include <algorithm>

#include "midi/midi_modules.h"
#include "midi/midi_output.h"

namespace tes {

void fire_MaxMeasures(FireLocals& f) {
  if (!midiState.midiOpen) return;
  setMaxBeats(f.w[0]);
}

void fire_Tempo(FireLocals& f) {
  if (!midiState.midiOpen) return;
  // A tempo below 1 beat per minute (a hand-edited file) would stop time.
  setTempo(std::max<int>(f.w[0], 1));
}

void fire_SongLength(FireLocals&) {}

void fire_TriggerKey(FireLocals&) {}

// The motion zone plays live from the module window; firing sends nothing.
void fire_MidiInput(FireLocals&) {}

}  // namespace tes
