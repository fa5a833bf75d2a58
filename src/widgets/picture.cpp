// Bmp: a 128 x 128 picture (drawn by the plot modules) with a movable
// pointer. The first click starts the pointer mode, in which the pointer
// follows the mouse and every move reports; the second click ends it.
#include <algorithm>

#include "core/module_store.h"
#include "core/module_view.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

constexpr int kNoBitmap = -1;
constexpr int kPictureSide = 128;
// Upper limit of the count in `dragging`, which grows with every move and would otherwise rise
// without end.
constexpr int kMaxClicks = 30000;

// The mode is this picture's only while it holds the capture: `dragging` is
// shared with the other widgets.
bool mode_Runs(Hwnd h) { return dragging != 0 && get_Capture() == h; }

// The first press sets `dragging` to 1, passes the test for the end, and leaves with 2 after
// reporting. Each move adds one and reports. The second press finds the mode running, so the count
// is above 1 and the mode ends.
void on_Mouse(Hwnd h, Point p, bool buttonDown) {
  if (buttonDown) {
    if (!mode_Runs(h)) {
      set_Capture(h);
      freshEntry = true;
      activeHot = 1;
      dragging = 1;
    } else {
      dragging = std::min(dragging + 1, kMaxClicks);
    }
  } else if (!mode_Runs(h)) {
    return;
  }
  put_Word(h, bmpword::PointerX, clamp_Word(p.x));
  put_Word(h, bmpword::PointerY, clamp_Word(p.y));
  invalidate_Rect(h, nullptr, true);
  // The ending click still places and redraws the pointer, but sends no report of its own.
  if (buttonDown && dragging > 1) {
    dragging = 0;
    activeHot = 0;
    release_Capture();
    return;
  }
  dragging = std::min(dragging + 1, kMaxClicks);
  // Code 3 combines a change with giving the focus back to the main window.
  notify_Parent(h, 3);
}

void make_Picture(Hwnd h, Dc dc) {
  const Handle bitmap = create_CompatibleBitmap(dc, word(h, bmpword::Width), word(h, bmpword::Height));
  // On failure the bitmap word keeps kNoBitmap, so the next paint tries again.
  if (bitmap == 0) return;
  const Dc mem = create_MemoryDc(dc);
  {
    // The inner block lets go of bitmap, pen and brush while the memory context still exists;
    // delete_Dc must come after it.
    const ChosenObject picture(mem, bitmap);
    const ChosenObject pen(mem, stock_Object(Stock::BlackPen));
    const ChosenObject brush(mem, stock_Object(Stock::BlackBrush));
    rectangle(mem, 0, 0, kPictureSide, kPictureSide);
  }
  delete_Dc(mem);
  put_Word(h, bmpword::Bitmap, bitmap);
}

// An axis at 64, the middle of the 128 wide picture, is drawn in yellow; at other positions the
// line is nearly black.
void draw_PointerLine(Dc dc, int x0, int y0, int x1, int y1, bool centred) {
  const ChosenObject pen(dc, create_Pen(PenStyle::Dot, 1, centred ? rgb(255, 255, 0) : rgb(20, 0, 20)),
                         ChosenObject::Made);
  move_To(dc, x0, y0);
  line_To(dc, x1, y1);
}

void paint(Hwnd h) {
  const Dc dc = begin_Paint(h);
  // The bitmap is made at the first paint, when a device context is at hand to model it on, unless
  // module_Picture has made it before.
  if (word(h, bmpword::Bitmap) == kNoBitmap) make_Picture(h, dc);
  const int w = word(h, bmpword::Width);
  const int ht = word(h, bmpword::Height);
  if (word(h, bmpword::Bitmap) != kNoBitmap)
    draw_Bitmap(dc, word_Handle(h, bmpword::Bitmap), word(h, bmpword::OffsetX), word(h, bmpword::OffsetY), w, ht);
  const int px = word(h, bmpword::PointerX);
  const int py = word(h, bmpword::PointerY);
  draw_PointerLine(dc, 0, py, w, py, py == 64);
  draw_PointerLine(dc, px, 0, px, ht, px == 64);
  end_Paint(h, dc);
}

}  // namespace

Result BMPPROC(Hwnd h, MsgId m, WParam w, LParam l) {
  switch (m) {
    case msg::Create:
      put_Word(h, bmpword::Width, 0);
      put_Word(h, bmpword::Height, 0);
      // The bitmap word has three states: 0 before the first size message, kNoBitmap once the size
      // is known, and otherwise the handle of a bitmap this widget owns and deletes.
      put_Word(h, bmpword::Bitmap, 0);
      reset_WidgetState();
      return def_WindowProc(h, m, w, l);
    case msg::Size:
      // The size is taken only while the stored width is 0, so later resizing changes neither
      // bitmap nor pointer. A size of 128 x 128 puts the pointer at (64, 64).
      if (word(h, bmpword::Width) == 0) {
        const int width = lo_Word(l);
        const int height = hi_Word(l);
        put_Word(h, bmpword::Width, width);
        put_Word(h, bmpword::Height, height);
        put_Word(h, bmpword::Bitmap, kNoBitmap);
        put_Word(h, bmpword::OffsetX, 0);
        put_Word(h, bmpword::OffsetY, 0);
        put_Word(h, bmpword::PointerX, width / 2);
        put_Word(h, bmpword::PointerY, height / 2);
      }
      return 0;
    case msg::LButtonDown:
      on_Mouse(h, mouse_Point(l), true);
      return 0;
    case msg::MouseMove:
      on_Mouse(h, mouse_Point(l), false);
      return 0;
    // The pointer mode outlasts the button, so releasing it does nothing.
    case msg::LButtonUp:
      return 0;
    case msg::Destroy: {
      const int bitmap = word(h, bmpword::Bitmap);
      if (bitmap != kNoBitmap && bitmap != 0) delete_Object(static_cast<Handle>(bitmap));
      put_Word(h, bmpword::Bitmap, kNoBitmap);
      // A picture destroyed in its pointer mode gives the mouse back and clears the shared count,
      // which other widgets also read.
      if (get_Capture() == h) {
        release_Capture();
        dragging = 0;
      }
      return 0;
    }
    case msg::Paint:
      paint(h);
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

void set_BmpValues(Hwnd w, int offX, int offY, int ptrX, int ptrY) {
  if (!is_Window(w)) return;
  put_Word(w, bmpword::OffsetX, clamp_Word(offX));
  put_Word(w, bmpword::OffsetY, clamp_Word(offY));
  put_Word(w, bmpword::PointerX, clamp_Word(ptrX));
  put_Word(w, bmpword::PointerY, clamp_Word(ptrY));
  // Code 0 carries neither the change nor the focus bit, so values set by the program are not
  // handled as a user's change.
  notify_Parent(w, 0);
  invalidate_Rect(w, nullptr, false);
}

namespace controls {

// An empty result means the module has no picture widget. A result with a window but bitmap 0
// means that the picture exists and its bitmap does not yet, or could not be made.
ModulePicture module_Picture(int slot) {
  ModulePicture p;
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots) return p;
  const Hwnd w = module(slot).wids[3];
  if (w == 0 || widget_Letter(w) != 'q') return p;
  p.window = w;
  const int existing = word(w, bmpword::Bitmap);
  if (existing != kNoBitmap && existing != 0) {
    p.bitmap = static_cast<Handle>(existing);
    return p;
  }
  // Before its first size message the widget would drop the bitmap.
  if (existing == 0 || word(w, bmpword::Width) <= 0 || word(w, bmpword::Height) <= 0) return p;
  make_Picture(w, 0);
  const int made = word(w, bmpword::Bitmap);
  p.bitmap = made == kNoBitmap ? 0 : static_cast<Handle>(made);
  return p;
}

}  // namespace controls

}  // namespace tes
