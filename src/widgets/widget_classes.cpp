/*
 * Sets up and tears down what the widgets share: the window classes, the port and note bitmaps,
 * the font and the gesture state. Two tables drive both directions, so a class or bitmap added to
 * its table is registered or loaded and later released without further code. Registration also
 * installs the widgets' side of the module view.
 */
#include "widgets/widget_classes.h"

#include "widgets/value_exchange.h"

#include <array>
#include <string_view>

#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_state.h"

namespace tes {

plat::Handle noteBmp = 0;
plat::Handle luPortBmp = 0;
plat::Handle lcPortBmp = 0;
plat::Handle ruPortBmp = 0;
plat::Handle rcPortBmp = 0;

namespace {

using plat::Stock;
using plat::stock_Object;

struct ClassRow {
  std::string_view name;
  plat::WndProc proc;
  // Must reach past the last window word the procedure uses: KCycle keeps a 2-byte word at offset
  // 12 and so needs 14.
  int windowBytes;
  bool byteAligned;
  // Stock brush of the background; NullBrush stands for none.
  Stock background;
};

constexpr std::array<ClassRow, 10> kClasses{{
    {"Cycle", CYCLEPROC, 12, true, Stock::WhiteBrush},
    {"KCycle", KCYCLEPROC, 14, true, Stock::WhiteBrush},
    {"MusicNote", MUSICNOTEPROC, 12, true, Stock::NullBrush},
    {"Band", BANDPROC, 10, true, Stock::NullBrush},
    {"SwitchPanel", SWITCHPANELPROC, 10, true, Stock::NullBrush},
    {"Drawit", DRAWITPROC, 10, false, Stock::BlackBrush},
    {"Bmp", BMPPROC, 16, true, Stock::BlackBrush},
    {"Editsky", EDITPROC, 2, false, Stock::NullBrush},
    {"Icon", ICONPROC, 10, true, Stock::NullBrush},
    {"Iconlet", ICONLETPROC, 10, true, Stock::NullBrush},
}};

// Points at the global handle, so that loading and releasing can both go through the table.
struct BitmapRow {
  std::string_view name;
  plat::Handle* handle;
};

const std::array<BitmapRow, 5> kBitmaps{{
    {"noteBmp", &noteBmp},
    {"luPortBmp", &luPortBmp},
    {"lcPortBmp", &lcPortBmp},
    {"ruPortBmp", &ruPortBmp},
    {"rcPortBmp", &rcPortBmp},
}};

}  // namespace

bool register_WidgetClasses() {
  install_WidgetView();
  bool ok = true;
  for (const ClassRow& row : kClasses) {
    if (plat::is_ClassRegistered(row.name)) continue;
    plat::WindowClass cls;
    cls.name = row.name;
    cls.proc = row.proc;
    cls.windowBytes = row.windowBytes;
    cls.background = row.background == Stock::NullBrush ? 0 : stock_Object(row.background);
    cls.style = row.byteAligned ? plat::cs::ByteAlignWindow : 0;
    // The call stands before ok, so a class that failed earlier does not keep the later ones from
    // being registered.
    ok = plat::register_Class(cls) && ok;
  }
  for (const BitmapRow& row : kBitmaps) {
    // A handle that is already set is kept, so a second call does not load the bitmap again.
    if (*row.handle == 0) *row.handle = plat::load_Bitmap(row.name);
    ok = *row.handle != 0 && ok;
  }
  if (widgetFont == 0) widgetFont = plat::create_Font(13, 600, "MS Serif");
  reset_WidgetState();
  prevValue = {};
  return ok;
}

void release_WidgetClasses() {
  for (const BitmapRow& row : kBitmaps) {
    if (*row.handle != 0) plat::delete_Object(*row.handle);
    *row.handle = 0;
  }
  if (widgetFont != 0) plat::delete_Object(widgetFont);
  widgetFont = 0;
  // Runs over the whole table, including classes that were registered before
  // register_WidgetClasses was called.
  for (const ClassRow& row : kClasses) plat::unregister_Class(row.name);
  reset_WidgetState();
}

// Gives 0 while the bitmaps are not loaded, which draw_Bitmap ignores.
plat::Handle port_Face(bool input, bool connected) {
  if (input) return connected ? rcPortBmp : luPortBmp;
  return connected ? lcPortBmp : ruPortBmp;
}

}  // namespace tes
