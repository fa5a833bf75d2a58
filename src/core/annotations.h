// The back view of a module: its annotation texts painted over the place
// of its window.
#pragma once

#include "platform/types.h"

namespace tes {

constexpr int BackViewControls = 0;
constexpr int BackViewPorts = 1;

// Paints the back view of the module in `slot` on `dc`, inside `panel`
// (workspace coordinates of the module window). `mode` is 0 for the labels
// of the controls, 1 for those of the ports (the caller resolves "current
// mode" itself). Returns true when the back view should close at once: an
// entry without annotation came before anything was painted.
bool paint_Annotations(plat::Dc dc, int slot, int mode, const plat::Rect& panel);

}  // namespace tes
