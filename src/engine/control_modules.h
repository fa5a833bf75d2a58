// Control, file and sink modules.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

void fire_AutoFire(FireLocals& f);
void fire_EscapeKey(FireLocals& f);
void fire_NewNetwork(FireLocals& f);
void fire_RandNetwork(FireLocals& f);
void fire_FromFile(FireLocals& f);
void fire_ToFile(FireLocals& f);
void fire_FromTextFile(FireLocals& f);
void fire_DumpIt(FireLocals& f);
void fire_HowBig(FireLocals& f);

}  // namespace tes
