/*
 * Number clamping, parent notification, gesture bookkeeping and bitmap drawing for the widget
 * procedures.
 */
#include "widgets/widget_common.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "widgets/widget_state.h"

namespace tes {

int clamp_Word(long long v) { return static_cast<int>(std::clamp<long long>(v, INT16_MIN, INT16_MAX)); }

int trunc_Int(double v) {
  // Converting NaN to int is undefined, and clamping would not remove it.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

void notify_Parent(plat::Hwnd widget, int flags) {
  const plat::Hwnd parent = plat::get_Parent(widget);
  if (parent == 0) return;
  plat::post_Message(parent, plat::msg::Command, static_cast<plat::WParam>(plat::get_ControlId(widget)),
                     plat::make_LParam(widget, flags));
}

void save_PrevValue(int first, int second) {
  // Once a gesture has changed the value, its starting value must stay; clearing widgetChanged
  // lets the next gesture save again.
  if (widgetChanged) return;
  prevValue[0] = static_cast<std::int16_t>(first);
  prevValue[1] = static_cast<std::int16_t>(second);
}

void draw_Bitmap(plat::Dc dc, plat::Handle bitmap, int x, int y, int w, int h) {
  if (bitmap == 0 || bitmap == 0xFFFF) return;
  const plat::Dc mem = plat::create_MemoryDc(dc);
  if (mem == 0) return;
  const plat::Handle old = plat::select_Object(mem, bitmap);
  plat::bit_Blt(dc, x, y, w, h, mem, 0, 0);
  // The bitmap must be out of the memory context before that is deleted, so that it can be chosen
  // again elsewhere.
  if (old != 0) plat::select_Object(mem, old);
  plat::delete_Dc(mem);
}

}  // namespace tes
