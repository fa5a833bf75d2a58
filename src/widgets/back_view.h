// The back view: a module window turned over for a few timer ticks to show
// the labels of its controls, then of its ports.
#pragma once

#include "platform/types.h"

namespace tes {

// Ticks of a back view: the control side first, the port side from
// kBackViewPortTick on.
constexpr int kBackViewTicks = 20;
constexpr int kBackViewPortTick = 10;

// Turns module `slot` over (nothing when a back view runs already): hides
// its window, stops the selection highlight and draws the control side.
void start_BackView(int slot);
// One main timer tick: switches to the port side, or ends the back view
// and shows the module window again.
void tick_BackView();
// A click on the workspace background: the control side jumps to its last
// tick, the port side to its last tick.
void shorten_BackView();
// Draws the running back view with the current side on the workspace
// (on its own context, or on the workspace's paint context).
void draw_BackView();
void draw_BackView(plat::Dc dc);
// Whether a back view runs.
bool backView_Running();

}  // namespace tes
