// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "media/plot_worlds.h"

namespace tes {

void fire_ConeWorld(FireLocals&) {}
void fire_RainWorld(FireLocals&) {}
void fire_RampWorld(FireLocals&) {}
void fire_Fractals(FireLocals&) {}

}  // namespace tes
