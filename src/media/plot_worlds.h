// Plot worlds: pictures drawn into a module's picture widget, and their axes.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_ConeWorld(FireLocals& f);
void fire_RainWorld(FireLocals& f);
void fire_RampWorld(FireLocals& f);
void fire_Fractals(FireLocals& f);

}  // namespace tes
