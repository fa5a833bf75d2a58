// MIDI modules: the ToMidi family, patches, controllers, tempo, song length, percussion, MIDI files.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_ToMidiMain(FireLocals& f);  // ToMidi>> (type 84)
void fire_ToMidiN(FireLocals& f);  // ToMidi0> .. ToMidi3> (types 85 to 88)
void fire_ToMidiX4(FireLocals& f);
void fire_ToController(FireLocals& f);
void fire_GMPatch(FireLocals& f);
void fire_MidiPatch(FireLocals& f);
void fire_MultiPatch(FireLocals& f);
void fire_RandPatch(FireLocals& f);
void fire_InitController(FireLocals& f);
void fire_MaxMeasures(FireLocals& f);
void fire_Tempo(FireLocals& f);
void fire_SongLength(FireLocals& f);
void fire_TriggerKey(FireLocals& f);
void fire_Percussion(FireLocals& f);
void fire_MidiInput(FireLocals& f);
void fire_FromMIDFile(FireLocals& f);
void fire_DumpMidi(FireLocals& f);
void fire_MidiCapture(FireLocals& f);

}  // namespace tes
