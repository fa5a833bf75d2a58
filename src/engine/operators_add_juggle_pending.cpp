// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "engine/operators_add_juggle.h"

namespace tes {

void fire_Add(FireLocals&) {}
void fire_Alternate(FireLocals&) {}
void fire_AltTune(FireLocals&) {}
void fire_And(FireLocals&) {}
void fire_Arpeggiate(FireLocals&) {}
void fire_AutoSwitch(FireLocals&) {}
void fire_ChainLink(FireLocals&) {}
void fire_Clip(FireLocals&) {}
void fire_Delay(FireLocals&) {}
void fire_DynSwitch(FireLocals&) {}
void fire_Fade(FireLocals&) {}
void fire_FitX(FireLocals&) {}
void fire_Gap(FireLocals&) {}
void fire_IClipX(FireLocals&) {}
void fire_Invert(FireLocals&) {}
void fire_IScaleY(FireLocals&) {}
void fire_IShiftXY(FireLocals&) {}
void fire_IZoomX(FireLocals&) {}
void fire_Juggle(FireLocals&) {}

}  // namespace tes
