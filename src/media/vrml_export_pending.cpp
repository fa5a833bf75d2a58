// Not built yet: these behaviours do nothing until their module group is
// written; this file goes when it is.
#include "media/vrml_export.h"

namespace tes {

void fire_ToVRMLPosInterp(FireLocals&) {}
void fire_ToVRMLOrientInterp(FireLocals&) {}
void fire_ToVRMLScaleInterp(FireLocals&) {}

}  // namespace tes
