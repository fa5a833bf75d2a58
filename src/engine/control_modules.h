// Control, file and sink modules.
#pragma once

#include <cstdint>

#include "engine/fire_locals.h"

namespace tes {

// What the Escape key does in the main window: 0 ends the program, any other
// value makes the key do nothing. Set only by EscapeKey modules; it keeps
// its value after the module is deleted.
extern std::int16_t escapeMode;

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
