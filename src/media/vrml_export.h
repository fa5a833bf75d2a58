// VRML 2.0 interpolator export.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_ToVRMLPosInterp(FireLocals& f);
void fire_ToVRMLOrientInterp(FireLocals& f);
void fire_ToVRMLScaleInterp(FireLocals& f);

}  // namespace tes
