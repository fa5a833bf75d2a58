// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "engine/control_modules.h"

namespace tes {

void fire_AutoFire(FireLocals&) {}
void fire_EscapeKey(FireLocals&) {}
void fire_NewNetwork(FireLocals&) {}
void fire_RandNetwork(FireLocals&) {}
void fire_FromFile(FireLocals&) {}
void fire_ToFile(FireLocals&) {}
void fire_FromTextFile(FireLocals&) {}
void fire_DumpIt(FireLocals&) {}
void fire_HowBig(FireLocals&) {}

}  // namespace tes
