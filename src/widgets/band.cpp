// Band: a range from low to high on a 0..100 scale, set by dragging.
#include <algorithm>
#include <utility>

#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

int clamp_End(int v) { return std::clamp(v, 0, 100); }

// The drag belongs to this band only while it holds the capture: `dragging`
// is shared with the other widgets.
bool drag_Runs(Hwnd h) { return dragging != 0 && get_Capture() == h; }

// Vertical bands count from the bottom: at height 200, y 50 gives 75. A captured mouse can leave
// the window, so the result may lie outside 0 to 100 and the caller clamps it. Without an extent
// the answer is 0.
int position_Percent(Hwnd h, Point p) {
  const bool vertical = word(h, bandword::Vertical) != 0;
  const int extent = word(h, vertical ? bandword::Height : bandword::Width);
  if (extent <= 0) return 0;
  return vertical ? trunc_Int(100 - p.y * 100.0 / extent) : trunc_Int(p.x * 100.0 / extent);
}

// Serves both the button press and mouse moves. The press sets the low end and takes the capture;
// each move after it sets the high end, and moves outside a drag are ignored. Pressing at 30 and
// dragging to 70 gives 32 to 70.
void on_Press(Hwnd h, Point p, bool buttonDown) {
  const bool running = drag_Runs(h);
  if (!buttonDown && !running) return;
  int low = word(h, bandword::Low);
  int high = word(h, bandword::High);
  save_PrevValue(low, high);
  const int at = position_Percent(h, p);
  if (!running) {
    // The ends from before the press, kept so that paint can tell whether the drag has changed the
    // band.
    bandPressLo = static_cast<std::int16_t>(low);
    bandPressHi = static_cast<std::int16_t>(high);
    low = at + 2;
    set_Capture(h);
  } else {
    high = at;
  }
  put_Word(h, bandword::Low, clamp_End(low));
  put_Word(h, bandword::High, clamp_End(high));
  invalidate_Rect(h, nullptr, true);
  widgetChanged = true;
  dragging = 1;
}

void on_Release(Hwnd h) {
  if (!drag_Runs(h)) return;
  dragging = 0;
  int low = word(h, bandword::Low);
  int high = word(h, bandword::High);
  // The ends may cross during a drag and are put in order only here: pressing at 60 and dragging
  // to 20 leaves 62 and 20, stored as 20 and 62.
  if (low > high) std::swap(low, high);
  put_Word(h, bandword::Low, clamp_End(low));
  put_Word(h, bandword::High, clamp_End(high));
  release_Capture();
  // Must come before widgetChanged is cleared: the parent gets 2 for a changed value, while
  // set_BandValues sends 0.
  notify_Parent(h, 2 * widgetChanged);
  invalidate_Rect(h, nullptr, true);
  widgetChanged = false;
}

void paint(Hwnd h) {
  const Dc dc = begin_Paint(h);
  const Rect client = get_ClientRect(h);
  const int w = client.width() - 1;
  const int ht = client.height() - 1;
  fill_Rect(dc, Rect{0, 0, w, ht}, stock_Object(Stock::BlackBrush));

  const int low = word(h, bandword::Low);
  const int high = word(h, bandword::High);
  // The bar turns red during a drag once either end differs from its value before the press;
  // otherwise it is blue.
  const bool moved = drag_Runs(h) && (low != bandPressLo || high != bandPressHi);
  {
    // The enclosing block ends the lifetime of brush and pen before end_Paint gives up the context
    // they were chosen into.
    const ChosenObject brush(dc, create_SolidBrush(moved ? rgb(255, 0, 25) : rgb(0, 0, 255)), ChosenObject::Made);
    const ChosenObject pen(dc, stock_Object(Stock::WhitePen));
    if (word(h, bandword::Vertical) == 0) {
      const int a = trunc_Int(w * low / 100.0);
      const int b = trunc_Int(w * high / 100.0);
      rectangle(dc, std::min(a, b), 2, std::max(a, b), ht - 2);
    } else {
      // Measured from the bottom, as in position_Percent: with ht 200, a low end of 25 lies at y
      // 150.
      const int a = trunc_Int(ht - ht * low / 100.0);
      const int b = trunc_Int(ht - ht * high / 100.0);
      rectangle(dc, 2, std::min(a, b), w - 4, std::max(a, b));
    }
  }
  end_Paint(h, dc);
}

}  // namespace

Result BANDPROC(Hwnd h, MsgId m, WParam w, LParam l) {
  switch (m) {
    case msg::Create: {
      const auto* info = reinterpret_cast<const CreateInfo*>(l);
      // Only a title starting with 'H' makes a horizontal band; an empty one gives a vertical
      // band.
      const bool horizontal = info != nullptr && !info->title.empty() && info->title[0] == 'H';
      put_Word(h, bandword::Low, 0);
      put_Word(h, bandword::High, 100);
      put_Word(h, bandword::Vertical, horizontal ? 0 : 1);
      reset_WidgetState();
      return def_WindowProc(h, m, w, l);
    }
    case msg::Destroy:
      // The dragging flag is shared, so it is cleared only when this band holds the capture;
      // another widget's drag goes on.
      if (get_Capture() == h) {
        release_Capture();
        dragging = 0;
      }
      return 0;
    case msg::Size:
      put_Word(h, bandword::Width, lo_Word(l));
      put_Word(h, bandword::Height, hi_Word(l));
      return 0;
    case msg::LButtonDown:
      on_Press(h, mouse_Point(l), true);
      return 0;
    case msg::MouseMove:
      on_Press(h, mouse_Point(l), false);
      return 0;
    case msg::LButtonUp:
      on_Release(h);
      return 0;
    case msg::Paint:
      paint(h);
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

// Takes the ends in either order and clamps them: 120 and -5 become 0 and 100.
void set_BandValues(Hwnd w, int a, int b) {
  if (!is_Window(w)) return;
  put_Word(w, bandword::Low, clamp_End(std::min(a, b)));
  put_Word(w, bandword::High, clamp_End(std::max(a, b)));
  notify_Parent(w, 0);
  invalidate_Rect(w, nullptr, false);
}

}  // namespace tes
