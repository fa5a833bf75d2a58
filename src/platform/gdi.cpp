// Drawing objects, contexts and the drawing operations. Lines, rectangles,
// fills and pixels are written pixel by pixel so that the classic edge
// rules hold exactly; ellipses, wide pens and text go through QPainter.
#include <QFontMetrics>
#include <QPainter>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

#include "platform/gdi_objects.h"

namespace plat {
namespace detail {

namespace {

// Draws on window pictures and bitmaps through contexts named by handles. A drawing call looks up
// its context and passes a step to draw, which finds the target picture, runs the step and syncs
// the screen; the step adds the context's origin and keeps to its clip. Contexts hold handles to
// their pen, brush, font and bitmap, not pointers, so deleting an object also means replacing it
// in the contexts that use it. Stock objects are made on first need, and shutdown_Gdi empties both
// tables so that a later call builds them again.
struct GdiState {
  bool ready = false;
  std::array<Handle, 10> stock{};
  Handle defaultBitmap = 0;
};

GdiState& gs() {
  static GdiState s;
  return s;
}

// The stock mark is what makes delete_Object leave the object in place.
Handle add_Stock(GdiObject obj) {
  obj.stock = true;
  return objects().add(std::make_unique<GdiObject>(std::move(obj)));
}

GdiObject make_Brush(Color c, bool null) {
  GdiObject o;
  o.kind = ObjKind::Brush;
  o.color = c;
  o.null = null;
  return o;
}

// Widths of zero or less become 1, so code that insets by the pen width can count on at least one
// pixel.
GdiObject make_Pen(PenStyle style, int width, Color c) {
  GdiObject o;
  o.kind = ObjKind::Pen;
  o.penStyle = style;
  o.width = std::max(width, 1);
  o.color = c;
  o.null = style == PenStyle::Null;
  return o;
}

QFont make_QFont(int height, int weight, std::string_view face) {
  QFont f;
  const QString name = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
  if (!name.isEmpty()) f.setFamily(name);
  // "sans-serif" contains "serif" as well, so the second test is needed to keep it out.
  const bool serif = name.contains("serif", Qt::CaseInsensitive) &&
                     !name.contains("sans", Qt::CaseInsensitive);
  f.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
  // A weight of 0 asks for the normal 400; the clamp keeps other values in the range QFont
  // accepts.
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight == 0 ? 400 : weight, 1, 1000)));
  f.setStyleStrategy(QFont::NoAntialias);
  // A positive height is the whole text cell, as the program's controls are
  // laid out for it: the largest size whose lines fit in it. A negative one
  // is the character size itself.
  const int cell = height == 0 ? 13 : height;
  // A height of 0 is treated as a cell of 13. A height of 16 starts at 16 pixels and shrinks until
  // a line fits in 16, stopping at 6 even if it still does not fit. A height of -12 gives 12
  // pixels at once, as the loop runs only for positive cells.
  int size = std::abs(cell);
  f.setPixelSize(size);
  while (cell > 0 && size > 6 && QFontMetrics(f).height() > cell) f.setPixelSize(--size);
  return f;
}

void ensure_Gdi() {
  GdiState& s = gs();
  if (s.ready) return;
  // Set before the objects are made, so that a nested call would return at once instead of making
  // them twice.
  s.ready = true;
  auto idx = [](Stock st) { return static_cast<std::size_t>(st); };
  s.stock[idx(Stock::WhiteBrush)] = add_Stock(make_Brush(rgb(255, 255, 255), false));
  s.stock[idx(Stock::LightGrayBrush)] = add_Stock(make_Brush(rgb(192, 192, 192), false));
  s.stock[idx(Stock::GrayBrush)] = add_Stock(make_Brush(rgb(128, 128, 128), false));
  s.stock[idx(Stock::DarkGrayBrush)] = add_Stock(make_Brush(rgb(64, 64, 64), false));
  s.stock[idx(Stock::BlackBrush)] = add_Stock(make_Brush(rgb(0, 0, 0), false));
  s.stock[idx(Stock::NullBrush)] = add_Stock(make_Brush(0, true));
  s.stock[idx(Stock::WhitePen)] = add_Stock(make_Pen(PenStyle::Solid, 1, rgb(255, 255, 255)));
  s.stock[idx(Stock::BlackPen)] = add_Stock(make_Pen(PenStyle::Solid, 1, 0));
  s.stock[idx(Stock::NullPen)] = add_Stock(make_Pen(PenStyle::Null, 1, 0));
  GdiObject font;
  font.kind = ObjKind::Font;
  font.font = make_QFont(13, 400, "");
  s.stock[idx(Stock::SystemFont)] = add_Stock(std::move(font));
  GdiObject bmp;
  bmp.kind = ObjKind::Bitmap;
  bmp.image = QImage(1, 1, QImage::Format_RGB32);
  bmp.image.fill(Qt::black);
  s.defaultBitmap = add_Stock(std::move(bmp));
}

DcRec* dc_Of(Dc dc) { return contexts().get(dc); }

// A new context starts with valid stock handles, so the first select_Object of a pen, brush or
// font has an old one to return.
std::unique_ptr<DcRec> new_Dc() {
  ensure_Gdi();
  auto d = std::make_unique<DcRec>();
  d->pen = stock_Object(Stock::BlackPen);
  d->brush = stock_Object(Stock::WhiteBrush);
  d->font = stock_Object(Stock::SystemFont);
  return d;
}

// Looks the handle up at each use and falls back to the stock pen. The second lookup is not tested
// for null: it relies on stock_Object creating the stock objects when needed. The reference points
// into the table, so it must not be kept across a deletion.
GdiObject& pen_Of(DcRec& dc) {
  if (GdiObject* p = object_Of(dc.pen, ObjKind::Pen)) return *p;
  return *object_Of(stock_Object(Stock::BlackPen), ObjKind::Pen);
}

GdiObject& brush_Of(DcRec& dc) {
  if (GdiObject* b = object_Of(dc.brush, ObjKind::Brush)) return *b;
  return *object_Of(stock_Object(Stock::WhiteBrush), ObjKind::Brush);
}

const QFont& font_Of(DcRec& dc) {
  if (GdiObject* f = object_Of(dc.font, ObjKind::Font)) return f->font;
  return object_Of(stock_Object(Stock::SystemFont), ObjKind::Font)->font;
}

// Fills [x0, x1) x [y0, y1), already inside the picture, a row at a time:
// filling shapes and clearing pictures is most of the drawing.
void fill_Block(QImage& img, int x0, int y0, int x1, int y1, Color c) {
  // A clip rectangle that misses the filled area arrives here with its edges crossed and must draw
  // nothing.
  if (x0 >= x1 || y0 >= y1) return;
  switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
      // qRgb sets the alpha to 255, so filled pixels of an ARGB32 picture become opaque.
      const QRgb v = qRgb(red_Of(c), green_Of(c), blue_Of(c));
      for (int y = y0; y < y1; ++y) std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)) + x0, x1 - x0, v);
      break;
    }
    case QImage::Format_RGB555: {
      // Keeps the top five bits of each channel: red 255, green 128, blue 0 become 31, 16 and 0,
      // packed as 31744 + 512 = 32256.
      const auto v = static_cast<std::uint16_t>(((red_Of(c) >> 3) << 10) | ((green_Of(c) >> 3) << 5) | (blue_Of(c) >> 3));
      for (int y = y0; y < y1; ++y) std::fill_n(reinterpret_cast<std::uint16_t*>(img.scanLine(y)) + x0, x1 - x0, v);
      break;
    }
    default:
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) write_Pixel(img, x, y, c);
  }
}

// Fills device rectangle [x0, x1) x [y0, y1) through the clip.
void fill_Device(DcRec& dc, QImage& img, int x0, int y0, int x1, int y1, Color c) {
  // fill_Block does no bounds checks of its own, so the rectangle is cut to the picture first.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width());
  y1 = std::min(y1, img.height());
  if (x0 >= x1 || y0 >= y1) return;
  if (!dc.clipped) {
    fill_Block(img, x0, y0, x1, y1, c);
    return;
  }
  // QRect::right() is the last column inside, so the exclusive edge is taken as left plus width. A
  // clip that is set but empty has no rectangles and nothing is drawn.
  for (const QRect& r : dc.clip) {
    const int cx0 = std::max(x0, r.left()), cx1 = std::min(x1, r.left() + r.width());
    const int cy0 = std::max(y0, r.top()), cy1 = std::min(y1, r.top() + r.height());
    fill_Block(img, cx0, cy0, cx1, cy1, c);
  }
}

void plot(DcRec& dc, QImage& img, int x, int y, Color c) {
  if (dc_Allows(dc, img, x, y)) write_Pixel(img, x, y, c);
}

// On/off lengths of the styled 1-pixel pens.
int pattern_On(PenStyle s) { return s == PenStyle::Dash ? 18 : 3; }
int pattern_Off(PenStyle s) { return s == PenStyle::Dash ? 6 : 3; }

// A 1-pixel line from (x0, y0) towards (x1, y1), the end point excluded.
void thin_Line(DcRec& dc, QImage& img, int x0, int y0, int x1, int y1, const GdiObject& pen) {
  // Integer line stepping with dy kept negative; err tells which axis is behind. From (0, 0) to
  // (3, 1), dx is 3, dy is -1 and err starts at 2, and the pixels drawn are (0, 0), (1, 0) and (2,
  // 1).
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  const bool styled = pen.penStyle == PenStyle::Dot || pen.penStyle == PenStyle::Dash;
  // A dash has a period of 18 + 6 = 24: steps 0 to 17 are drawn and 18 to 23 are the gap. A dot
  // has 3 + 3 = 6.
  const int on = pattern_On(pen.penStyle), period = on + pattern_Off(pen.penStyle);
  // Tested before drawing, so a line whose ends coincide draws nothing.
  while (!(x0 == x1 && y0 == y1)) {
    // The step counts clipped pixels too, so the pattern does not shift with the clip. Gaps take
    // the background colour in Opaque mode and are otherwise left alone.
    if (!styled || step % period < on)
      plot(dc, img, x0, y0, pen.color);
    else if (dc.mode == BkMode::Opaque)
      plot(dc, img, x0, y0, dc.bk);
    ++step;
    // Both tests must use the error from before this step; a diagonal move passes both and changes
    // x and y together.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// QPainter knows nothing of the context's clip, so each painter needs this before it draws. The
// clip is in device coordinates, like those the drawing steps pass.
void painter_Setup(QPainter& p, DcRec& dc) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  if (dc.clipped) p.setClipRegion(dc.clip);
}

QPen qt_Pen(const GdiObject& pen) {
  if (pen.null) return QPen(Qt::NoPen);
  QPen p(to_QColor(pen.color));
  // In Qt a width of 0 means a pen that is one pixel wide whatever the transformation.
  p.setWidth(pen.width <= 1 ? 0 : pen.width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  if (pen.penStyle == PenStyle::Dot) p.setStyle(Qt::DotLine);
  if (pen.penStyle == PenStyle::Dash) p.setStyle(Qt::DashLine);
  return p;
}

// Text that is not valid UTF-8 is read again as a whole as Latin-1: the byte 0xE9 followed by a
// plain "t" is invalid UTF-8 and becomes "ét".
QString decode(std::string_view text) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  QString s = utf8.decode(bytes);
  if (utf8.hasError()) s = QString::fromLatin1(bytes);
  return s;
}

}  // namespace

// The tables live until the process ends, as the memory table does.
HandleTable<GdiObject>& objects() {
  static HandleTable<GdiObject>& table = *new HandleTable<GdiObject>;
  return table;
}

HandleTable<DcRec>& contexts() {
  static HandleTable<DcRec>& table = *new HandleTable<DcRec>;
  return table;
}

namespace {

// The contexts alive now, in no order: handles roll over the whole table,
// so a walk over it to find the few contexts costs every object deleted.
std::vector<Dc>& live_Contexts() {
  static std::vector<Dc>& list = *new std::vector<Dc>;
  return list;
}

// Contexts have to enter here and leave through take_Context, so that the list matches the table:
// delete_Object dereferences each listed context without a null test. A handle of 0 means the
// table gave none and is not listed.
Dc add_Context(std::unique_ptr<DcRec> d) {
  const Dc dc = contexts().add(std::move(d));
  if (dc) live_Contexts().push_back(dc);
  return dc;
}

bool take_Context(Dc dc) {
  if (!contexts().take(dc)) return false;
  std::vector<Dc>& live = live_Contexts();
  const auto it = std::find(live.begin(), live.end(), dc);
  // The order does not matter, so the last entry fills the gap and nothing has to be shifted.
  if (it != live.end()) {
    *it = live.back();
    live.pop_back();
  }
  return true;
}

}  // namespace

// The kind is checked because the handle may name another sort of object, and reading a brush as a
// font, say, would give meaningless fields.
GdiObject* object_Of(Handle h, ObjKind kind) {
  GdiObject* o = objects().get(h);
  return o && o->kind == kind ? o : nullptr;
}

// Memory contexts without a bitmap of their own share this one-pixel picture.
Handle default_Bitmap() {
  ensure_Gdi();
  return gs().defaultBitmap;
}

// Gives the picture to draw on: the selected bitmap for a memory context, the window's picture
// otherwise. It is null when the window is no longer found, and the callers then draw nothing.
QImage* dc_Image(DcRec& dc) {
  if (dc.memory) {
    GdiObject* b = object_Of(dc.bitmap, ObjKind::Bitmap);
    if (!b) b = object_Of(default_Bitmap(), ObjKind::Bitmap);
    return b ? &bitmap_Picture(*b) : nullptr;
  }
  WindowRec* w = win(dc.hwnd);
  return w ? &window_Picture(*w) : nullptr;
}

// A memory context has nothing on the screen; its picture shows only once it is copied somewhere.
void dc_Touched(DcRec& dc) {
  if (dc.memory) return;
  if (WindowRec* w = win(dc.hwnd)) sync_Screen(*w);
}

// The bounds come first, so a clip larger than the picture cannot let a pixel outside it through.
bool dc_Allows(const DcRec& dc, const QImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
  return !dc.clipped || dc.clip.contains(QPoint(x, y));
}

Color read_Pixel(const QImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
  switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
      const QRgb v = reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
      return rgb(qRed(v), qGreen(v), qBlue(v));
    }
    case QImage::Format_RGB555: {
      const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(img.constScanLine(y))[x];
      const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Copies the top bits into the low ones so that 31 becomes 248 + 7 = 255, not 248. A channel
      // is not always read back as written: 128 is stored as 16 and read as 132.
      return rgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    default: {
      const QColor c = img.pixelColor(x, y);
      return rgb(c.red(), c.green(), c.blue());
    }
  }
}

// Checks the picture's bounds but not the clip; plot adds that. The packing has to agree with
// fill_Block, or single pixels and fills of one colour would differ.
void write_Pixel(QImage& img, int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgb(red_Of(c), green_Of(c), blue_Of(c));
      break;
    case QImage::Format_RGB555:
      reinterpret_cast<std::uint16_t*>(img.scanLine(y))[x] = static_cast<std::uint16_t>(
          ((red_Of(c) >> 3) << 10) | ((green_Of(c) >> 3) << 5) | (blue_Of(c) >> 3));
      break;
    default:
      img.setPixelColor(x, y, to_QColor(c));
  }
}

QColor to_QColor(Color c) { return QColor(red_Of(c), green_Of(c), blue_Of(c)); }

// A handle that is not a brush counts as null, so a caller that passes isNull can tell it from a
// brush whose colour is 0.
Color brush_Color(Handle brush, bool* isNull) {
  GdiObject* b = object_Of(brush, ObjKind::Brush);
  if (isNull) *isNull = !b || b->null;
  return b ? b->color : 0;
}

namespace {

// The contexts made for each window, so that a window that goes finds its
// own without a walk over every handle. Entries may name contexts that are
// gone or whose handle was given again to another window's context: each
// is checked before use, and the list is pruned as it grows.
std::unordered_map<Hwnd, std::vector<Dc>>& window_Contexts() {
  static std::unordered_map<Hwnd, std::vector<Dc>> lists;
  return lists;
}

// The memory test matters because a reused handle may now belong to a memory context.
bool is_ContextOf(Dc dc, Hwnd h) {
  const DcRec* d = contexts().get(dc);
  return d && !d->memory && d->hwnd == h;
}

void note_WindowDc(Hwnd h, Dc dc) {
  std::vector<Dc>& list = window_Contexts()[h];
  // Keeps the list short for a window whose contexts are made and deleted over and over. Entries
  // still in use stay, so the list may grow past 16.
  if (list.size() >= 16) std::erase_if(list, [h](Dc old) { return !is_ContextOf(old, h); });
  list.push_back(dc);
}

}  // namespace

// With a clip, the context counts as painting, and draw then leaves the child windows alone. The
// region is copied, so the caller's may go.
Dc make_WindowDc(Hwnd h, const QRegion* clip) {
  if (!win(h)) return 0;
  auto d = new_Dc();
  d->hwnd = h;
  if (clip) {
    d->clipped = true;
    d->clip = *clip;
    d->painting = true;
  }
  const Dc dc = add_Context(std::move(d));
  if (dc != 0) note_WindowDc(h, dc);
  return dc;
}

void release_WindowDcs(Hwnd h) {
  const auto it = window_Contexts().find(h);
  if (it == window_Contexts().end()) return;
  for (const Dc dc : it->second) {
    // The context is cut off, not deleted: its handle still works for delete_Dc, while drawing
    // finds no window picture.
    if (is_ContextOf(dc, h)) contexts().get(dc)->hwnd = 0;
  }
  window_Contexts().erase(it);
}

void init_Gdi() { ensure_Gdi(); }

// Handles are collected before anything is removed, so that neither table changes while it is
// being walked. Objects are taken straight from the table because delete_Object would keep the
// stock ones. Resetting the state at the end clears ready, without which the next use would hand
// out stale stock handles.
void shutdown_Gdi() {
  std::vector<Dc> dcs;
  contexts().for_Each([&](std::uint16_t h, DcRec&) { dcs.push_back(h); });
  for (Dc d : dcs) take_Context(d);
  window_Contexts().clear();
  std::vector<Handle> objs;
  objects().for_Each([&](std::uint16_t h, GdiObject&) { objs.push_back(h); });
  for (Handle o : objs) objects().take(o);
  gs() = GdiState{};
}

}  // namespace detail

using namespace detail;

Handle stock_Object(Stock which) {
  ensure_Gdi();
  const auto i = static_cast<std::size_t>(which);
  return i < gs().stock.size() ? gs().stock[i] : 0;
}

Handle create_Pen(PenStyle style, int width, Color color) {
  ensure_Gdi();
  return objects().add(std::make_unique<GdiObject>(make_Pen(style, width, color)));
}

Handle create_SolidBrush(Color color) {
  ensure_Gdi();
  return objects().add(std::make_unique<GdiObject>(make_Brush(color, false)));
}

Handle create_Font(int height, int weight, std::string_view face) {
  ensure_Gdi();
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Font;
  o->font = make_QFont(height, weight, face);
  return objects().add(std::move(o));
}

// Returns true for a stock object although it stays. For others the contexts must be repaired
// before the object goes: handles are given out again, and one left in a context could later name
// a different object.
bool delete_Object(Handle object) {
  GdiObject* o = objects().get(object);
  if (!o) return false;
  if (o->stock) return true;
  // Contexts that still hold it fall back to their defaults.
  for (const Dc dc : live_Contexts()) {
    DcRec& d = *contexts().get(dc);
    if (d.pen == object) d.pen = stock_Object(Stock::BlackPen);
    if (d.brush == object) d.brush = stock_Object(Stock::WhiteBrush);
    if (d.font == object) d.font = stock_Object(Stock::SystemFont);
    if (d.bitmap == object) d.bitmap = default_Bitmap();
  }
  objects().take(object);
  return true;
}

// The object's kind decides which slot it takes. The old handle is returned so that the caller can
// put it back when done; 0 means that nothing was selected.
Handle select_Object(Dc dc, Handle object) {
  DcRec* d = dc_Of(dc);
  GdiObject* o = objects().get(object);
  if (!d || !o) return 0;
  Handle old = 0;
  switch (o->kind) {
    case ObjKind::Pen:
      old = d->pen;
      d->pen = object;
      break;
    case ObjKind::Brush:
      old = d->brush;
      d->brush = object;
      break;
    case ObjKind::Font:
      old = d->font;
      d->font = object;
      break;
    case ObjKind::Bitmap:
      // A window context draws on its window's picture, so it has no slot for a bitmap.
      if (!d->memory) return 0;
      old = d->bitmap ? d->bitmap : default_Bitmap();
      d->bitmap = object;
      break;
  }
  return old;
}

Color set_TextColor(Dc dc, Color c) {
  DcRec* d = dc_Of(dc);
  if (!d) return 0;
  const Color old = d->text;
  d->text = c;
  return old;
}

Color set_BkColor(Dc dc, Color c) {
  DcRec* d = dc_Of(dc);
  if (!d) return 0;
  const Color old = d->bk;
  d->bk = c;
  return old;
}

BkMode set_BkMode(Dc dc, BkMode mode) {
  DcRec* d = dc_Of(dc);
  if (!d) return BkMode::Opaque;
  const BkMode old = d->mode;
  d->mode = mode;
  return old;
}

// The origin is added when drawing and is not part of the stored position. A change between
// move_To and line_To therefore shifts both ends of the line.
Point set_Origin(Dc dc, Point origin) {
  DcRec* d = dc_Of(dc);
  if (!d) return {};
  const Point old = d->origin;
  d->origin = origin;
  return old;
}

// The argument has no influence. The picture is the shared one-pixel bitmap until a bitmap is
// selected, so drawing before that is cut to a single pixel.
Dc create_MemoryDc(Dc) {
  auto d = new_Dc();
  d->memory = true;
  d->bitmap = default_Bitmap();
  return add_Context(std::move(d));
}

bool delete_Dc(Dc dc) { return take_Context(dc); }

// ---- drawing -----------------------------------------------------------

namespace {

// Runs a drawing step on the context's picture and, for a window context
// taken outside painting on a window without ws::ClipChildren, on the
// pictures of its visible descendants too: on the classic desktop such
// drawing lands on top of the children until they repaint.
//
// reach: where the step can draw, in the context's coordinates, when it is
// known; a child it does not reach is left alone (its own children are
// still looked at, as they may lie outside it).
// Wide enough for any int coordinates and their differences.
struct Reach {
  long long left, top, right, bottom;  // right and bottom exclusive
};

// spread widens the area on all four sides for pens that draw beyond the given coordinates.
Reach reach_Of(long long left, long long top, long long right, long long bottom, long long spread = 0) {
  return Reach{left - spread, top - spread, right + spread, bottom + spread};
}

// A step must take origin, clip and picture from its arguments and not from the outer context,
// because for a child it runs again with an altered copy. Without a reach, the step runs on each
// visible descendant.
template <class F>
void draw(DcRec& d, F&& step, const Reach* reach = nullptr) {
  QImage* img = dc_Image(d);
  if (!img) return;
  step(d, *img);
  dc_Touched(d);
  // A null w ends the call here, so memory contexts and contexts made for painting touch just
  // their own picture.
  WindowRec* w = d.memory || d.painting ? nullptr : win(d.hwnd);
  if (!w || (w->style & ws::ClipChildren) || w->children.empty()) return;
  const QPoint base = client_ScreenOrigin(*w);
  // The lambda calls itself for grandchildren, so it needs a named type, which auto would not give
  // it.
  std::function<void(WindowRec&)> over = [&](WindowRec& parent) {
    for (Hwnd c : parent.children) {
      WindowRec* k = win(c);
      // Skipping a hidden or top-level window also skips everything below it.
      if (!k || k->topLevel || !k->visible) continue;
      const QPoint off = client_ScreenOrigin(*k) - base;
      // The child's left edge in the context's coordinates. A child 50 pixels to the right under
      // an origin of 10 starts at 40.
      const long long ax = static_cast<long long>(off.x()) - d.origin.x;
      const long long ay = static_cast<long long>(off.y()) - d.origin.y;
      if (reach && !(reach->left < ax + k->client.w && ax < reach->right && reach->top < ay + k->client.h &&
                     ay < reach->bottom)) {
        over(*k);
        continue;
      }
      DcRec copy = d;
      copy.hwnd = c;
      // Makes the same coordinates land on the child's picture: with an origin of 10 and an offset
      // of 50 the new origin is -40, so x = 45 falls on the child's column 5.
      copy.origin = Point{d.origin.x - off.x(), d.origin.y - off.y()};
      copy.clipped = true;
      // The clip is in device coordinates, so the child needs one in its own.
      copy.clip = QRegion(0, 0, k->client.w, k->client.h);
      step(copy, window_Picture(*k));
      sync_Screen(*k);
      over(*k);
    }
  };
  over(*w);
}

}  // namespace

Point move_To(Dc dc, int x, int y) {
  DcRec* d = dc_Of(dc);
  if (!d) return {};
  const Point old = d->pos;
  d->pos = Point{x, y};
  return old;
}

void line_To(Dc dc, int x, int y) {
  DcRec* d = dc_Of(dc);
  if (!d) return;
  const Point from = d->pos;
  // The position moves before the pen is looked at, so a null pen still advances it for the next
  // line.
  d->pos = Point{x, y};
  if (pen_Of(*d).null) return;
  // One is added for the end pixel and the pen's width plus one on each side: from x = 10 to 20
  // with a pen of 3, the reach is 6 to 25.
  const Reach reach = reach_Of(std::min(from.x, x), std::min(from.y, y), std::max(from.x, x) + 1LL,
                               std::max(from.y, y) + 1LL, std::max(pen_Of(*d).width, 1) + 1LL);
  draw(*d, [&](DcRec& c, QImage& img) {
    const GdiObject& pen = pen_Of(c);
    const int ox = c.origin.x, oy = c.origin.y;
    // Thin lines leave out the end point. Wide ones go through QPainter with round caps, which
    // reach past both ends.
    if (pen.width <= 1) {
      thin_Line(c, img, from.x + ox, from.y + oy, x + ox, y + oy, pen);
    } else {
      QPainter p(&img);
      painter_Setup(p, c);
      p.setPen(qt_Pen(pen));
      p.drawLine(from.x + ox, from.y + oy, x + ox, y + oy);
    }
  }, &reach);
}

void rectangle(Dc dc, int left, int top, int right, int bottom) {
  DcRec* d = dc_Of(dc);
  if (!d) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const Reach reach = reach_Of(left, top, right, bottom);
  draw(*d, [&](DcRec& c, QImage& img) {
    const int l = left + c.origin.x, t = top + c.origin.y;
    const int r = right + c.origin.x, b = bottom + c.origin.y;
    const GdiObject& pen = pen_Of(c);
    const GdiObject& brush = brush_Of(c);
    if (pen.null) {
      // Without an outline the classic fill stops one pixel short on the
      // right and at the bottom.
      if (!brush.null) fill_Device(c, img, l, t, r - 1, b - 1, brush.color);
      return;
    }
    const int pw = std::max(pen.width, 1);
    // The inside is filled first and leaves room for the outline: from 0 to 10 with a pen of 1,
    // columns 1 to 8 are filled.
    if (!brush.null) fill_Device(c, img, l + pw, t + pw, r - pw, b - pw, brush.color);
    // An empty rectangle must stop here, since the edge at r - 1 would otherwise lie outside it
    // and be drawn.
    if (r - l <= 0 || b - t <= 0) return;
    if (pw == 1 && pen.penStyle != PenStyle::Solid) {
      // Each edge stops before its end point, where the next one starts, so no corner is drawn
      // twice. The pattern starts anew on each edge.
      thin_Line(c, img, l, t, r - 1, t, pen);
      thin_Line(c, img, r - 1, t, r - 1, b - 1, pen);
      thin_Line(c, img, r - 1, b - 1, l, b - 1, pen);
      thin_Line(c, img, l, b - 1, l, t, pen);
    } else {
      // The limits keep a thick outline inside: with a pen of 5 and a height of 3, the top edge is
      // 3 pixels high, not 5.
      fill_Device(c, img, l, t, r, std::min(t + pw, b), pen.color);
      fill_Device(c, img, l, std::max(b - pw, t), r, b, pen.color);
      fill_Device(c, img, l, t, std::min(l + pw, r), b, pen.color);
      fill_Device(c, img, std::max(r - pw, l), t, r, b, pen.color);
    }
  }, &reach);
}

void ellipse(Dc dc, int left, int top, int right, int bottom) {
  DcRec* d = dc_Of(dc);
  if (!d) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const int w = right - left, h = bottom - top;
  if (w <= 1 || h <= 1) return;
  const Reach reach = reach_Of(left, top, right, bottom, std::max(pen_Of(*d).width, 1) + 1LL);
  draw(*d, [&](DcRec& c, QImage& img) {
    const GdiObject& pen = pen_Of(c);
    const GdiObject& brush = brush_Of(c);
    QPainter p(&img);
    painter_Setup(p, c);
    p.setPen(qt_Pen(pen));
    p.setBrush(brush.null ? QBrush(Qt::NoBrush) : QBrush(to_QColor(brush.color)));
    // Qt centres a wide pen on the outline, so the shape is moved inwards by half the width: a pen
    // of 4 moves it by 2.
    const int inset = pen.width > 1 ? pen.width / 2 : 0;
    // A one-pixel outline covers one pixel more than the QRect's width, so a width of 20 is passed
    // as 19.
    p.drawEllipse(QRect(left + c.origin.x + inset, top + c.origin.y + inset, w - 1 - 2 * inset, h - 1 - 2 * inset));
  }, &reach);
}

// Uses the brush passed in, not the selected one. Crossed edges are not swapped as in rectangle,
// so such a Rect fills nothing.
void fill_Rect(Dc dc, const Rect& r, Handle brush) {
  DcRec* d = dc_Of(dc);
  GdiObject* b = object_Of(brush, ObjKind::Brush);
  if (!d || !b || b->null) return;
  const Color color = b->color;
  const Reach reach = reach_Of(r.left, r.top, r.right, r.bottom);
  draw(*d, [&](DcRec& c, QImage& img) {
    fill_Device(c, img, r.left + c.origin.x, r.top + c.origin.y, r.right + c.origin.x, r.bottom + c.origin.y,
                color);
  }, &reach);
}

void frame_Rect(Dc dc, const Rect& r, Handle brush) {
  DcRec* d = dc_Of(dc);
  GdiObject* b = object_Of(brush, ObjKind::Brush);
  // The edges are strips of fixed thickness that would show even for an empty Rect, so that case
  // is refused here.
  if (!d || !b || b->null || r.width() <= 0 || r.height() <= 0) return;
  const Color color = b->color;
  const Reach reach = reach_Of(r.left, r.top, r.right, r.bottom);
  draw(*d, [&](DcRec& c, QImage& img) {
    const int l = r.left + c.origin.x, t = r.top + c.origin.y;
    const int rr = r.right + c.origin.x, bb = r.bottom + c.origin.y;
    fill_Device(c, img, l, t, rr, t + 1, color);
    fill_Device(c, img, l, bb - 1, rr, bb, color);
    fill_Device(c, img, l, t, l + 1, bb, color);
    fill_Device(c, img, rr - 1, t, rr, bb, color);
  }, &reach);
}

void set_Pixel(Dc dc, int x, int y, Color color) {
  DcRec* d = dc_Of(dc);
  if (!d) return;
  // The additions are done in long long, so they cannot overflow at the largest int.
  const Reach reach = reach_Of(x, y, x + 1LL, y + 1LL);
  draw(*d, [&](DcRec& c, QImage& img) { plot(c, img, x + c.origin.x, y + c.origin.y, color); }, &reach);
}

// Reads the context's own picture without regard to its clip or to child windows. 0 stands for
// outside or failure, but black pixels give it too.
Color get_Pixel(Dc dc, int x, int y) {
  DcRec* d = dc_Of(dc);
  if (!d) return 0;
  QImage* img = dc_Image(*d);
  if (!img) return 0;
  return read_Pixel(*img, x + d->origin.x, y + d->origin.y);
}

void text_Out(Dc dc, int x, int y, std::string_view text) {
  DcRec* d = dc_Of(dc);
  if (!d || text.empty()) return;
  const QString s = decode(text);
  draw(*d, [&](DcRec& c, QImage& img) {
    const QFont& font = font_Of(c);
    const QFontMetrics fm(font);
    const int dx = x + c.origin.x, dy = y + c.origin.y;
    // The background is written straight into the picture before a painter is opened on it, and it
    // must lie beneath the text.
    if (c.mode == BkMode::Opaque)
      fill_Device(c, img, dx, dy, dx + fm.horizontalAdvance(s), dy + fm.height(), c.bk);
    QPainter p(&img);
    painter_Setup(p, c);
    p.setFont(font);
    p.setPen(to_QColor(c.text));
    // y is the top of the text cell, while drawText wants the baseline, hence the ascent.
    p.drawText(dx, dy + fm.ascent(), s);
  });
}

// Uses the same decoding and metrics as text_Out, so the size equals the background painted there
// in Opaque mode. Empty text has no width but a full line's height.
Size text_Extent(Dc dc, std::string_view text) {
  DcRec* d = dc_Of(dc);
  if (!d) return {};
  const QFontMetrics fm(font_Of(*d));
  return Size{fm.horizontalAdvance(decode(text)), fm.height()};
}

int line_Height(Dc dc) {
  DcRec* d = dc_Of(dc);
  if (!d) return 0;
  return QFontMetrics(font_Of(*d)).height();
}

}  // namespace plat
