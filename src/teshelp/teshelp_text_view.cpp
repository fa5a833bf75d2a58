// The viewer's text control: static black-on-white text, left-aligned and
// without word wrap, one line per CR LF. The layer's "static" control draws a
// single line, so the viewer draws its many lines itself.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/window.h"
#include "teshelp/teshelp.h"

namespace tes::teshelp {

namespace {

void paint_Lines(plat::Hwnd h) {
  plat::PaintInfo info;
  plat::Dc dc = plat::begin_Paint(h, &info);
  plat::select_Object(dc, plat::stock_Object(plat::Stock::SystemFont));
  plat::set_TextColor(dc, plat::rgb(0, 0, 0));
  plat::set_BkMode(dc, plat::BkMode::Transparent);
  const int step = std::max(plat::line_Height(dc), 1);

  const std::string text = plat::get_WindowText(h);
  std::string_view rest = text;
  for (int y = 0; !rest.empty() && y < info.area.bottom; y += step) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    if (y + step > info.area.top) plat::text_Out(dc, 0, y, line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  plat::end_Paint(h, dc);
}

plat::Result TEXTVIEWPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  switch (m) {
    case plat::msg::SetText: {
      plat::Result r = plat::def_WindowProc(h, m, w, l);
      plat::invalidate_Rect(h, nullptr, true);
      return r;
    }
    case plat::msg::Paint:
      paint_Lines(h);
      return 0;
    default:
      return plat::def_WindowProc(h, m, w, l);
  }
}

}  // namespace

bool register_TextView() {
  if (plat::is_ClassRegistered(textViewClass)) return true;
  plat::WindowClass cls;
  cls.name = textViewClass;
  cls.proc = TEXTVIEWPROC;
  cls.background = plat::stock_Object(plat::Stock::WhiteBrush);
  return plat::register_Class(cls);
}

}  // namespace tes::teshelp
