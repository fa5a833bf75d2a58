// The one dispatch from a module's type number to its behaviour.
#pragma once

#include "engine/fire_locals.h"

namespace tes {

// Types from this number on are user modules: they have no template and no
// canned behaviour.
constexpr int kFirstUserType = 94;

// The behaviour of a canned type; null for types that do nothing when fired
// (AutoColor, Comments, Immunity, DrawIt) and for numbers outside 0..92.
Behaviour behaviour_Of(int type);
// Runs the behaviour of `type` on the gathered locals (nothing for a type
// without one).
void run_Behaviour(int type, FireLocals& f);
// True for types whose behaviour writes every element below each output
// size it leaves (their outputs need no zero-fill before they run).
bool writes_WholeOutputs(int type);
// True for parallel-path types whose behaviour writes nothing but the
// outputs of the paths that hold (PortPath).
bool writes_PathsOnly(int type);
// The element map of a path-map type (Invert, KBFit, Scale), whose
// behaviour is ops::map_Paths with it; null for every other type.
PathMap path_Map(int type);
// True when the element map of `type` reads the widget values.
bool path_MapReadsWidgets(int type);
// What the engine runs in place of a behaviour for a user module: the
// installed hook, by default none. The module counts as run either way and
// its outputs keep what they hold.
void fire_UserModule(int slot);
using UserModuleHook = void (*)(int slot);
void set_UserModuleHook(UserModuleHook hook);  // nullptr: nothing runs

}  // namespace tes
