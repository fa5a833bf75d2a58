// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "engine/operators_kbfit_transpose.h"

namespace tes {

void fire_KBFit(FireLocals&) {}
void fire_Mix(FireLocals&) {}
void fire_Modulate(FireLocals&) {}
void fire_Multiply(FireLocals&) {}
void fire_RandBlanks(FireLocals&) {}
void fire_Repeat(FireLocals&) {}
void fire_Reverse(FireLocals&) {}
void fire_RevSlice(FireLocals&) {}
void fire_Scale(FireLocals&) {}
void fire_Shift(FireLocals&) {}
void fire_Smooth(FireLocals&) {}
void fire_Spigot(FireLocals&) {}
void fire_Splitter(FireLocals&) {}
void fire_Storage(FireLocals&) {}
void fire_Stretch(FireLocals&) {}
void fire_Subtract(FireLocals&) {}
void fire_Throttle(FireLocals&) {}
void fire_ToKey(FireLocals&) {}
void fire_Transpose(FireLocals&) {}

}  // namespace tes
