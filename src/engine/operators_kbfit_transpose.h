// Operator modules KBFit to Transpose.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

// The caller gathers f first; on return f.counter becomes the size of the output in f.outBulk,
// unless f.sizesRecorded is set.
void fire_KBFit(FireLocals& f);
// KBFit's and Scale's element maps.
void map_KBFit(std::uint8_t* out, const std::uint8_t* in, int n, const WidgetValues& w);
// When run through pathMap, the output's size is already n, which may be 0, and w is all zeros
// unless mapReadsWidgets is set.
void map_Scale(std::uint8_t* out, const std::uint8_t* in, int n, const WidgetValues& w);
// A behaviour that moves f.outBulk on must itself set the size of the output it leaves.
void fire_Mix(FireLocals& f);
void fire_Modulate(FireLocals& f);
void fire_Multiply(FireLocals& f);
void fire_RandBlanks(FireLocals& f);
void fire_Repeat(FireLocals& f);
void fire_Reverse(FireLocals& f);
void fire_RevSlice(FireLocals& f);
void fire_Scale(FireLocals& f);
void fire_Shift(FireLocals& f);
void fire_Smooth(FireLocals& f);
void fire_Spigot(FireLocals& f);
void fire_Splitter(FireLocals& f);
void fire_Storage(FireLocals& f);
void fire_Stretch(FireLocals& f);
void fire_Subtract(FireLocals& f);
void fire_Throttle(FireLocals& f);
void fire_ToKey(FireLocals& f);
void fire_Transpose(FireLocals& f);

}  // namespace tes
