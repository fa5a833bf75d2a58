// SwitchPanel: 32 on/off switches in four groups of eight. A press in the
// upper half switches on, in the lower half off; dragging paints along.
#include <cstdint>

#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

// The panel a drag started on. The panel does not capture the mouse, so a
// drag may end over another window; the next move without the button held
// then ends it and reports the change.
Hwnd dragPanel = 0;

std::uint32_t bits_Of(Hwnd h) { return static_cast<std::uint32_t>(get_WindowLong(h, switchword::Bits)); }

void press_At(Hwnd h, Point p) {
  const int width = word(h, switchword::Width);
  const std::uint32_t bits = bits_Of(h);
  // The pair holds the low half of the bits first, so 0x80000001 is saved as 1 and -32768. This
  // must come before widgetChanged is set below: save_PrevValue then ignores the later presses of
  // the drag and keeps the value from before the first one.
  save_PrevValue(static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16));
  // At width 320, x = 95 gives 9.5 and so switch 9, which is bit 22. A panel without a width
  // yields 32, which the range check rejects.
  const int i = width > 0 ? trunc_Int(p.x * 32.0 / width) : 32;
  if (i >= 0 && i < 32) {
    const std::uint32_t bit = 1u << (31 - i);
    const std::uint32_t next = p.y < word(h, switchword::Height) / 2 ? (bits | bit) : (bits & ~bit);
    set_WindowLong(h, switchword::Bits, static_cast<std::int32_t>(next));
  }
  invalidate_Rect(h, nullptr, true);
  widgetChanged = true;
  dragging = 1;
  dragPanel = h;
}

void end_Drag(Hwnd h) {
  // The button may come up over a different panel, so the change is reported for the one the drag
  // began on; h is used when no drag is on or that window is gone.
  const Hwnd changed = dragging != 0 && is_Window(dragPanel) ? dragPanel : h;
  // The flags are 2 after a change and 0 otherwise, so this must run before widgetChanged is
  // cleared.
  notify_Parent(changed, 2 * widgetChanged);
  dragging = 0;
  widgetChanged = false;
  dragPanel = 0;
}

void paint(Hwnd h) {
  const Dc dc = begin_Paint(h);
  const int w = word(h, switchword::Width);
  const int ht = get_ClientRect(h).height();
  fill_Rect(dc, Rect{0, 0, w, ht}, stock_Object(Stock::BlackBrush));

  {
    // The inner scope puts the old pen and brush back and deletes the blue brush before end_Paint
    // gives up the context.
    const ChosenObject blue(dc, create_SolidBrush(rgb(0, 0, 255)), ChosenObject::Made);
    const ChosenObject pen(dc, stock_Object(Stock::WhitePen));
    const std::uint32_t bits = bits_Of(h);
    for (int i = 0; i < 32; ++i) {
      // Both edges come from the full width, so rounding does not add up: at w = 100 switch 0 runs
      // from 0 to 2 and switch 1 starts at 3.
      const int left = trunc_Int(i * w / 32.0);
      const int right = trunc_Int((i + 1) * w / 32.0) - 1;
      const bool on = (bits >> (31 - i)) & 1u;
      rectangle(dc, left, on ? 0 : ht / 2, right, ht);
    }
    for (int g = 1; g <= 3; ++g) {
      move_To(dc, g * (w / 4), 0);
      line_To(dc, g * (w / 4), ht);
    }
  }
  end_Paint(h, dc);
}

}  // namespace

Result SWITCHPANELPROC(Hwnd h, MsgId m, WParam w, LParam l) {
  switch (m) {
    case msg::Create:
      set_WindowLong(h, switchword::Bits, 0);
      reset_WidgetState();
      return def_WindowProc(h, m, w, l);
    case msg::Destroy:
      // Only a drag that began on this panel is dropped; one on another panel goes on.
      if (dragPanel == h) {
        dragPanel = 0;
        dragging = 0;
      }
      return 0;
    case msg::Size:
      put_Word(h, switchword::Width, lo_Word(l));
      put_Word(h, switchword::Height, hi_Word(l));
      return 0;
    case msg::LButtonDown:
      press_At(h, mouse_Point(l));
      return 0;
    case msg::MouseMove:
      if (dragging == 0 || get_Capture() != 0) return 0;
      if ((w & mk::LButton) == 0) {
        end_Drag(h);
      } else if (dragPanel == h) {
        press_At(h, mouse_Point(l));
      }
      return 0;
    case msg::LButtonUp:
      end_Drag(h);
      return 0;
    case msg::Paint:
      paint(h);
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

void set_SwitchValue(Hwnd w, std::int32_t bits) {
  if (!is_Window(w)) return;
  set_WindowLong(w, switchword::Bits, bits);
  // Flags 0 set this apart from a finished drag, which sends 2 when the value changed.
  notify_Parent(w, 0);
  invalidate_Rect(w, nullptr, false);
}

}  // namespace tes
