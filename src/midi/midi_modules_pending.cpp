// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "midi/midi_modules.h"

namespace tes {

void fire_ToMidiMain(FireLocals&) {}
void fire_ToMidiN(FireLocals&) {}
void fire_ToMidiX4(FireLocals&) {}
void fire_ToController(FireLocals&) {}
void fire_GMPatch(FireLocals&) {}
void fire_MidiPatch(FireLocals&) {}
void fire_MultiPatch(FireLocals&) {}
void fire_RandPatch(FireLocals&) {}
void fire_InitController(FireLocals&) {}
void fire_MaxMeasures(FireLocals&) {}
void fire_Tempo(FireLocals&) {}
void fire_SongLength(FireLocals&) {}
void fire_TriggerKey(FireLocals&) {}
void fire_Percussion(FireLocals&) {}
void fire_MidiInput(FireLocals&) {}
void fire_FromMIDFile(FireLocals&) {}
void fire_DumpMidi(FireLocals&) {}
void fire_MidiCapture(FireLocals&) {}

}  // namespace tes
