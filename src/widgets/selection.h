// The selection of modules: who is selected, the current module, and the
// fading highlight the main timer draws around the selected windows.
#pragma once

#include "base/workspace_state.h"

namespace tes {

// Highlight countdown after a selection, in main timer ticks.
constexpr int kSelFlashTicks = 31;

// A caption click on module `slot`: with Control held the module joins the
// selection (unless listed or the list is full), else it becomes the only
// one. Restarts the highlight.
void select_Module(int slot);
// Entry 0 of the selection, or -1 when nothing is selected.
int current_Module();
// Outlines every selected module on the workspace in the colour of the
// current countdown (bright yellow fading to near black).
void draw_SelectionHighlight();
// One main timer tick: while the highlight runs, counts it down, clears the
// selection when it reaches 0, and draws the highlight.
void tick_Selection();

}  // namespace tes
