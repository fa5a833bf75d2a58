// Icon and Iconlet: picture buttons (the main window's command icons and the
// module ports). A release posts the button's command to the parent.
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

// The button last pressed, repainted at the release even when the mouse was
// let go over another window.
Hwnd pressedIcon = 0;

void paint(Hwnd h, int side) {
  const Dc dc = begin_Paint(h);
  const int p = iconPressed ? 1 : 0;
  draw_Bitmap(dc, word_Handle(h, iconword::Face), 1 + p, 1 + p, side, side);
  end_Paint(h, dc);
}

Result icon_Proc(Hwnd h, MsgId m, WParam w, LParam l, int side) {
  switch (m) {
    case msg::Create:
      reset_WidgetState();
      put_Word(h, iconword::Face, luPortBmp);
      return def_WindowProc(h, m, w, l);
    case msg::Destroy:
      if (pressedIcon == h) pressedIcon = 0;
      return def_WindowProc(h, m, w, l);
    case msg::Paint:
      paint(h, side);
      return 0;
    case msg::LButtonDown:
      iconPressed = true;
      pressedIcon = h;
      invalidate_Rect(h, nullptr, false);
      return 0;
    case msg::LButtonUp:
      iconPressed = false;
      if (pressedIcon != 0 && pressedIcon != h && is_Window(pressedIcon))
        invalidate_Rect(pressedIcon, nullptr, false);
      pressedIcon = 0;
      invalidate_Rect(h, nullptr, false);
      post_Message(get_Parent(h), msg::Command, static_cast<WParam>(get_ControlId(h)),
                   make_LParam(word(h, iconword::First), word(h, iconword::Second)));
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

}  // namespace

Result ICONPROC(Hwnd h, MsgId m, WParam w, LParam l) { return icon_Proc(h, m, w, l, 40); }
Result ICONLETPROC(Hwnd h, MsgId m, WParam w, LParam l) { return icon_Proc(h, m, w, l, 14); }

void set_IconFace(Hwnd icon, Handle bitmap) {
  if (!is_Window(icon)) return;
  put_Word(icon, iconword::Face, bitmap);
  invalidate_Rect(icon, nullptr, false);
}

}  // namespace tes
