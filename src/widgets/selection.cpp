/*
 * Holds the rules for who is selected and for how long: select_Module fills the shared list and
 * starts a countdown, and tick_Selection runs it down, redraws the outlines and empties the list
 * at the end.
 */
#include "widgets/selection.h"

#include "base/shell_state.h"
#include "core/module_store.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_common.h"
#include "widgets/workspace.h"

namespace tes {

void select_Module(int slot) {
  if (!ctrlDown) {
    selList[0] = static_cast<std::int16_t>(slot);
    selCount = 1;
  } else if (!is_Selected(slot) && selCount < kMaxSelection) {
    // A module already listed keeps its place, so entry 0 stays the current module.
    selList[selCount++] = static_cast<std::int16_t>(slot);
  }
  // With the scroll flag off, a following move carries the whole selection along.
  moveByScroll = false;
  selFlash = kSelFlashTicks;
}

int current_Module() { return selCount > 0 ? selList[0] : -1; }

void draw_SelectionHighlight() {
  if (hWndDog == 0 || !plat::is_Window(hWndDog) || moduleStore == nullptr) return;
  const plat::Dc dc = plat::get_Dc(hWndDog);
  if (dc == 0) return;
  // The countdown sets the brightness: 30 gives 240, and 1 gives 8.
  const int level = 8 * selFlash;
  {
    const ChosenObject pen(dc, plat::create_Pen(plat::PenStyle::Solid, 2, plat::rgb(level, level, 10)),
                           ChosenObject::Made);
    for (int i = 0; i < selCount; ++i) {
      const int slot = selList[i];
      if (slot < 0 || slot >= kSlots || module(slot).t < 0) continue;
      const ModuleRecord& m = module(slot);
      plat::move_To(dc, m.x0 + 1, m.y0 - 1);
      plat::line_To(dc, m.x1 - 1, m.y0 - 1);
      plat::line_To(dc, m.x1 - 1, m.y1 + 1);
      plat::line_To(dc, m.x0 + 1, m.y1 + 1);
      plat::line_To(dc, m.x0 + 1, m.y0 - 1);
    }
  }
  plat::release_Dc(hWndDog, dc);
}

void tick_Selection() {
  if (selFlash == 0) return;
  --selFlash;
  if (selFlash == 0) selCount = 0;
  draw_SelectionHighlight();
}

}  // namespace tes
