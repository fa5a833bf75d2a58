// Workspace and selection state shared by the module windows, the
// connection drawing, the network files and the main window's timer.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace tes {

constexpr int kMaxSelection = 32;

extern std::array<std::int16_t, kMaxSelection> selList;
extern std::int16_t selCount;
extern std::int16_t selFlash;
// The background colour mode: 1 re-rolls the colours when the workspace is
// painted. 1 at start-up; the network reader sets it from an AutoColor module.
extern std::int16_t autoColor;

// Whether a module is in the selection.
bool is_Selected(int slot);
// Empties the selection and stops the highlight.
void clear_Selection();

// The font of the controls and annotations: height 13, weight 600,
// "MS Serif"; made when the widget classes are registered.
extern plat::Handle widgetFont;

}  // namespace tes
