// Editsky: a one-line text field around a system edit control. The edit
// control is one line high and cannot scroll vertically, so Enter (like a
// full field) raises its "text is full" notification, which commits.
#include "platform/controls.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_state.h"

namespace tes {

using namespace plat;

Result EDITPROC(Hwnd h, MsgId m, WParam w, LParam l) {
  switch (m) {
    case msg::Create: {
      const Hwnd edit = create_Window("edit", " ", ws::Child | ws::Visible | ws::EditMultiLine | ws::EditAutoHScroll,
                                      0, 0, 35, 15, h, kEditId);
      put_Word(h, 0, edit);
      if (edit != 0 && widgetFont != 0) edit_SetFont(edit, widgetFont);
      reset_WidgetState();
      return def_WindowProc(h, m, w, l);
    }
    case msg::Size: {
      const Hwnd edit = word_Handle(h, 0);
      if (is_Window(edit)) move_Window(edit, 0, 0, lo_Word(l), hi_Word(l), false);
      return 0;
    }
    case msg::Command:
      if (w == kEditId && hi_Word(l) == notify::EditMaxText && lo_Word(l) == word_Handle(h, 0)) {
        notify_Parent(h, 3);
        return 0;
      }
      return def_WindowProc(h, m, w, l);
    default:
      return def_WindowProc(h, m, w, l);
  }
}

}  // namespace tes
