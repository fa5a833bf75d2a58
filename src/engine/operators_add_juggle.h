// Operator modules Add to Juggle.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_Add(FireLocals& f);
void fire_Alternate(FireLocals& f);
// Fills two different outputs from input 0; the other behaviours here fill output 0 alone or one
// output per path.
void fire_AltTune(FireLocals& f);
void fire_And(FireLocals& f);
void fire_Arpeggiate(FireLocals& f);
// When enabled, it changes its own control value 0, so repeated fires on unchanged inputs can give
// different outputs.
void fire_AutoSwitch(FireLocals& f);
void fire_ChainLink(FireLocals& f);
void fire_Clip(FireLocals& f);
void fire_Delay(FireLocals& f);
void fire_DynSwitch(FireLocals& f);
void fire_Fade(FireLocals& f);
void fire_FitX(FireLocals& f);
void fire_Gap(FireLocals& f);
void fire_IClipX(FireLocals& f);
void fire_Invert(FireLocals& f);
// Invert's element map: 255 - x.
void map_Invert(std::uint8_t* out, const std::uint8_t* in, int n, const WidgetValues& w);
void fire_IScaleY(FireLocals& f);
void fire_IShiftXY(FireLocals& f);
void fire_IZoomX(FireLocals& f);
void fire_Juggle(FireLocals& f);

}  // namespace tes
