// Generator modules: waveforms, noise, melodies, rhythm masks and Entropy.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_BlankData(FireLocals& f);
void fire_Constant(FireLocals& f);
void fire_Ramp(FireLocals& f);
void fire_Saw(FireLocals& f);
void fire_Square(FireLocals& f);
void fire_OneRamp(FireLocals& f);
void fire_Sine(FireLocals& f);
void fire_SinoSine(FireLocals& f);
void fire_SinxSiny(FireLocals& f);
void fire_SinxCosy(FireLocals& f);
void fire_Noise(FireLocals& f);
void fire_Melody(FireLocals& f);
void fire_Syncopation(FireLocals& f);
void fire_Entropy(FireLocals& f);

}  // namespace tes
