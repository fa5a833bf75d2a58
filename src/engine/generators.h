// Generator modules: waveforms, noise, melodies, rhythm masks and Entropy,
// and the three operations on bulks that operators share with them.
#pragma once

#include <cstdint>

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

// Seeds the generator with the module seed form of `seed`, refills
// randTable and writes 256 elements into the bulk: a line through random
// points `spacing` elements apart (values 0..255). Size 256. A spacing of 0
// or less counts as 1. A block smaller than 256 elements is renewed first.
void NoiseFill(int bulk, float spacing, std::int16_t seed);
// Rewrites the first `length` elements of bulk `out` in clumps, alternately
// kept and blanked (set to 0), starting with a kept one. mode 0: clumps of
// maxClump elements copied from bulk `in`; mode 1: random clump lengths
// (1..maxClump) copied from `in`; mode 2: random lengths, `out` keeps its
// own data. Elements `in` does not have read as 0 (`in` -1: none). A clump
// length below 1 counts as 1; nothing is written beyond `out`'s block.
void ClumpBlanks(int out, int in, int length, int maxClump, int mode);
// Maps the first `length` non-zero elements (notes) of the bulk onto row
// `row` of keyTable, keeping the octave: c = (c / 12) * 12 + keyTable[row][c % 12],
// stored modulo 256. 0 (a rest) stays 0. A row outside 0..9 uses row 0.
void KeyIntone(int bulk, int length, int row);

}  // namespace tes
