/*
 * Runs one back view at a time on shared state: flipModule holds the slot plus one, 0 meaning
 * none, and flipTicks counts down. Starting hides the module window and draws on the workspace in
 * the place it left; later ticks turn to the port side and finally show the window again. A
 * drawing that reports nothing to show sets the count to 0, so the next tick ends the view.
 */
#include "widgets/back_view.h"

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/annotations.h"
#include "core/module_store.h"
#include "platform/window.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

int flip_Slot() { return flipModule - 1; }

bool flip_SlotValid() {
  const int slot = flip_Slot();
  return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0;
}

void end_BackView() {
  // Read before flipModule is cleared, since the slot is derived from it.
  const int slot = flip_Slot();
  flipModule = 0;
  flipTicks = 0;
  if (moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0) {
    const plat::Hwnd w = module(slot).wids[0];
    if (plat::is_Window(w)) plat::show_Window(w, true);
  }
  // The port labels reach beyond the window's place.
  if (hWndDog != 0 && plat::is_Window(hWndDog)) plat::invalidate_Rect(hWndDog, nullptr, false);
}

}  // namespace

bool backView_Running() { return flipModule != 0; }

void start_BackView(int slot) {
  if (flipModule != 0 || moduleStore == nullptr || slot < 0 || slot >= kSlots || module(slot).t < 0) return;
  const plat::Hwnd w = module(slot).wids[0];
  if (!plat::is_Window(w)) return;
  flipModule = static_cast<std::int16_t>(slot + 1);
  flipRect = plat::window_RectInParent(w);
  flipSide = 0;
  flipTicks = kBackViewTicks;
  plat::show_Window(w, false);
  selFlash = 0;
  draw_BackView();
}

void tick_BackView() {
  if (flipModule == 0) return;
  // A module destroyed while turned over ends its back view.
  if (!flip_SlotValid()) {
    // There is no module window to show again, so only the state is cleared.
    flipModule = 0;
    flipTicks = 0;
    return;
  }
  --flipTicks;
  // The drawing may have cut the time to 0 (nothing to show on its side).
  if (flipTicks <= 0) {
    end_BackView();
    return;
  }
  // The tenth tick takes the count from 20 to 10 and turns to the ports, which stay until it
  // reaches 0. With both ipW and opW 0 the view ends here instead.
  if (flipTicks == kBackViewPortTick) {
    const ModuleRecord& m = module(flip_Slot());
    if (m.ipW == 0 && m.opW == 0) {
      end_BackView();
      return;
    }
    flipSide = 1;
    draw_BackView();
  }
}

void shorten_BackView() {
  if (flipModule == 0) return;
  // Set to 11, the next tick makes it 10 and turns to the ports; set to 1, the next tick ends the
  // view. A count already at 0 is left alone.
  if (flipTicks > kBackViewPortTick) flipTicks = kBackViewPortTick + 1;
  else if (flipTicks >= 1) flipTicks = 1;
}

void draw_BackView(plat::Dc dc) {
  if (flipModule == 0 || !flip_SlotValid() || dc == 0) return;
  if (paint_Annotations(dc, flip_Slot(), flipSide, flipRect)) flipTicks = 0;
}

void draw_BackView() {
  if (flipModule == 0 || hWndDog == 0 || !plat::is_Window(hWndDog)) return;
  const plat::Dc dc = plat::get_Dc(hWndDog);
  draw_BackView(dc);
  if (dc != 0) plat::release_Dc(hWndDog, dc);
}

}  // namespace tes
