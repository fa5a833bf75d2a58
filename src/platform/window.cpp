// Window classes, window records, geometry, window words and pictures.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/app.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {

namespace {

// Held by pointer, so a ClassRec stays where it is while the list grows; windows keep plain
// pointers to their class until it is erased.
std::vector<std::unique_ptr<ClassRec>>& classes() {
  static std::vector<std::unique_ptr<ClassRec>> list;
  return list;
}

// Lives until the process ends, as the memory table does.
HandleTable<WindowRec>& windows() {
  static HandleTable<WindowRec>& table = *new HandleTable<WindowRec>;
  return table;
}

// Only ever counts up: creating or raising a window takes the next number, so the larger number
// belongs to the window that was put on top later.
std::uint32_t& stacking_Counter() {
  static std::uint32_t counter = 0;
  return counter;
}

// Creation order of top-level windows (children keep their own lists).
std::vector<Hwnd>& top_Order() {
  static std::vector<Hwnd> order;
  return order;
}

constexpr int kBarSize = 16;
constexpr int kCaptionBottom = 20;  // client top of a captioned window

// The fallback also answers for a class whose brush is the null brush, so a caller gets a real
// colour in every case.
Color class_Background(const WindowRec& w, Color fallback) {
  if (!w.cls || !w.cls->background) return fallback;
  bool isNull = false;
  const Color c = brush_Color(w.cls->background, &isNull);
  return isNull ? fallback : c;
}

// Client size and offsets from the outer rectangle and the style.
void compute_Metrics(WindowRec& w) {
  const int ow = w.outer.width();
  const int oh = w.outer.height();
  int cw = ow;
  int ch = oh;
  QPoint off(0, 0);
  // The margins are fixed sums, not asked from the desktop. An outer size of 408x327 gives a
  // client of 400x300 at (4, 23); with a vertical bar the client is 384 wide. A Popup has no
  // margins.
  if (w.topLevel) {
    if (!(w.style & ws::Popup)) {
      cw = ow - 8;
      ch = oh - 27;
      off = QPoint(4, 23);
    }
    // The desktop draws the frame of a top-level window outside the Qt widget, so the widget
    // itself begins at this offset. A child draws its own border and keeps (0, 0).
    w.frameOffset = off;
  } else {
    // Caption is two bits, one of them Border, so the whole mask is compared; testing for nonzero
    // would give a caption to a child with only a border. A captioned child of 100x80 has a client
    // of 98x59 at (1, 20).
    if ((w.style & ws::Caption) == ws::Caption) {
      off = QPoint(1, kCaptionBottom);
      cw = ow - 2;
      ch = oh - kCaptionBottom - 1;
    } else if (w.style & ws::Border) {
      off = QPoint(1, 1);
      cw = ow - 2;
      ch = oh - 2;
    }
    w.frameOffset = QPoint(0, 0);
  }
  // A list box keeps its scroll bar inside its own widget.
  const bool list = w.cls && w.cls->kind == ControlKind::List;
  if ((w.style & ws::VScroll) && !list) cw -= kBarSize;
  if (w.style & ws::HScroll) ch -= kBarSize;
  w.clientOffset = off;
  // A window smaller than its margins and bars gets an empty client, never a negative one.
  w.client = Size{std::max(cw, 0), std::max(ch, 0)};
}

// One widget can serve as frame and client only where the client fills it. Bars or a child's own
// border take room beside the client; captioned children are caught too, since Caption contains
// the Border bit.
bool needs_ClientWidget(const WindowRec& w) {
  const bool list = w.cls && w.cls->kind == ControlKind::List;
  if ((w.style & ws::HScroll) || ((w.style & ws::VScroll) && !list)) return true;
  return !w.topLevel && (w.style & ws::Border);
}

// At least 1x1, because a QImage without pixels is null, and a null picture means here that
// nothing was drawn yet.
QImage fresh_Picture(const WindowRec& w) {
  QImage fresh(std::max(w.client.w, 1), std::max(w.client.h, 1), QImage::Format_RGB32);
  fresh.fill(to_QColor(picture_Background(w)));
  return fresh;
}

// A picture nothing drew on yet stays unmade: the size is in the record.
void resize_Picture(WindowRec& w) {
  if (w.picture.isNull()) return;
  if (w.picture.width() == std::max(w.client.w, 1) && w.picture.height() == std::max(w.client.h, 1)) return;
  QImage fresh = fresh_Picture(w);
  {
    // The old picture stays at the top left and new room shows the background. The block ends the
    // painter before the image is handed to the record.
    QPainter p(&fresh);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, w.picture);
  }
  // A zero-sized client keeps a 1x1 picture that nothing can draw on.
  w.picture = fresh;
}

// Places the Qt widgets after a change of geometry.
void layout_Widgets(WindowRec& w) {
  if (!w.frame) return;
  const QPoint fo = w.frameOffset;
  const int barW = (w.style & ws::VScroll) ? kBarSize : 0;
  const int barH = (w.style & ws::HScroll) ? kBarSize : 0;
  if (w.topLevel) {
    // Qt's resize leaves out the desktop's frame while its move counts it, so the size comes from
    // the client plus bars and the position from the outer rectangle.
    w.frame->resize(std::max(w.client.w + barW, 1), std::max(w.client.h + barH, 1));
    w.frame->move(w.outer.left, w.outer.top);
  } else {
    w.frame->setGeometry(w.outer.left, w.outer.top, std::max(w.outer.width(), 1),
                         std::max(w.outer.height(), 1));
  }
  // From outer coordinates to those of the frame widget: a top-level window gives (4, 23) - (4,
  // 23) = (0, 0), a captioned child (1, 20) - (0, 0) = (1, 20).
  const QPoint co = w.clientOffset - fo;
  // When both are one widget this call would move the frame itself, so it is left out.
  if (w.clientWidget && w.clientWidget != w.frame)
    w.clientWidget->setGeometry(co.x(), co.y(), std::max(w.client.w, 1), std::max(w.client.h, 1));
  if (w.vsb) w.vsb->setGeometry(co.x() + w.client.w, co.y(), kBarSize, std::max(w.client.h, 1));
  if (w.hsb) w.hsb->setGeometry(co.x(), co.y() + w.client.h, std::max(w.client.w, 1), kBarSize);
  layout_Control(w);
}

// Needs the metrics and the handle in the record, since the widgets find their window again by
// handle. Windowless, the record alone stands for the window, so other code tests frame before
// using it.
void make_Widgets(WindowRec& w, WindowRec* parent) {
  if (windowless()) {
    init_ControlRecord(w);
    return;
  }
  const bool separate = needs_ClientWidget(w);
  const Role frameRole = separate ? Role::Frame : Role::FrameAndClient;
  if (w.topLevel) {
    Qt::WindowFlags flags = Qt::Window;
    if (w.style & ws::Popup) flags |= Qt::FramelessWindowHint;
    w.frame = new PlatWidget(w.self, frameRole, nullptr, flags);
    w.frame->setWindowTitle(QString::fromStdString(w.title));
  } else {
    // Children hang in the parent's client widget, not its frame, so their outer rectangle can be
    // used directly as Qt geometry.
    QWidget* host = parent ? static_cast<QWidget*>(parent->clientWidget) : nullptr;
    w.frame = new PlatWidget(w.self, frameRole, host);
  }
  w.clientWidget = separate ? new PlatWidget(w.self, Role::Client, w.frame) : w.frame;
  install_Filter(w.frame);
  if (w.clientWidget != w.frame) install_Filter(w.clientWidget);
  make_OwnBars(w);
  create_ControlWidget(w);
  layout_Widgets(w);
  // This only clears the widget's own hidden state; it appears on screen once the frame is shown.
  if (w.clientWidget != w.frame) w.clientWidget->show();
}

// Second half of destroy_Window: it sends no messages, as send_DestroyTree has done that, and
// takes the records apart from the leaves up. Were a parent's frame deleted first, Qt would delete
// the child widgets with it and leave the children's frame pointers dangling.
void destroy_Record(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return;
  // Children first: their widgets live inside ours.
  const std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids) destroy_Record(c);
  release_WindowDcs(h);
  purge_Window(h);
  forget_Window(h);
  // A window is its parent's child once; siblings mostly go in the order
  // they came, so the search from the front is short.
  if (WindowRec* p = win(w->parent)) {
    const auto it = std::find(p->children.begin(), p->children.end(), h);
    if (it != p->children.end()) p->children.erase(it);
  }
  std::erase(top_Order(), h);
  // unregister_Class refuses a class until this count is back at zero.
  if (w->cls) --w->cls->windowCount;
  // Out of the table before the widgets are deleted, so an event Qt delivers meanwhile no longer
  // finds the window by its handle.
  std::unique_ptr<WindowRec> rec = windows().take(h);
  delete rec->frame;  // deletes the client widget, bars and controls with it
}

// First half of destroy_Window: a parent hears Destroy before its children, and the records still
// exist, so handlers can read window words and text.
void send_DestroyTree(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return;
  // Set before the message, so that a nested destroy_Window on this handle returns at once and
  // create_Window accepts no new child here.
  w->destroying = true;
  // Hiding first spares the screen a repaint per child; without a display
  // there is no screen, and Qt's hide would walk every widget of the tree.
  if (w->visible && w->frame && !is_Headless()) w->frame->hide();
  send_Message(h, msg::Destroy, 0, 0);
  w = win(h);
  if (!w) return;
  // Copied after the message, so children the handler destroyed itself are already off the list;
  // one that goes later is caught by the lookup in its own call.
  const std::vector<Hwnd> kids = w->children;
  for (Hwnd c : kids) send_DestroyTree(c);
}

}  // namespace

// The pointer is good only while the window lives. Any handler may destroy its window, so after
// send_Message the record is looked up again before further use.
WindowRec* win(Hwnd h) { return windows().get(h); }

Color picture_Background(const WindowRec& w) { return class_Background(w, rgb(255, 255, 255)); }

// The first request makes the picture; until then readers take a null picture as plain background,
// and the window holds no pixels.
QImage& window_Picture(WindowRec& w) {
  if (w.picture.isNull()) w.picture = fresh_Picture(w);
  return w.picture;
}

std::string to_Lower(std::string_view s) {
  std::string out(s);
  // tolower is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {
// Every window asks for its class by name: compared in place, without the
// lower-case copies.
bool same_Name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

// Case is ignored, so "EDIT" finds "edit". The pointer stays good until the class is unregistered
// or the list cleared.
ClassRec* find_Class(std::string_view name) {
  for (auto& c : classes())
    if (same_Name(c->name, name)) return c.get();
  return nullptr;
}

void register_BuiltinClasses() {
  struct Builtin {
    const char* name;
    ControlKind kind;
  };
  static constexpr Builtin list[] = {{"static", ControlKind::Static},
                                     {"edit", ControlKind::Edit},
                                     {"listbox", ControlKind::List},
                                     {"scrollbar", ControlKind::ScrollBar},
                                     {"button", ControlKind::Button}};
  for (const Builtin& b : list) {
    // A name already present is kept, so calling this again adds nothing.
    if (find_Class(b.name)) continue;
    auto rec = std::make_unique<ClassRec>();
    rec->name = b.name;
    rec->proc = control_Proc;
    rec->kind = b.kind;
    rec->background = stock_Object(Stock::WhiteBrush);
    classes().push_back(std::move(rec));
  }
}

// Windows point straight at these records and count themselves out on destruction, so they have to
// be gone before this runs.
void clear_Classes() { classes().clear(); }

// Climbs through client_ScreenOrigin of each parent up to a top-level window. With a top-level
// window at (100, 50) and its client offset (4, 23), a child at (10, 10) starts at (114, 83).
QPoint outer_ScreenOrigin(const WindowRec& w) {
  if (w.topLevel) return QPoint(w.outer.left, w.outer.top);
  const WindowRec* p = win(w.parent);
  const QPoint base = p ? client_ScreenOrigin(*p) : QPoint(0, 0);
  return base + QPoint(w.outer.left, w.outer.top);
}

QPoint client_ScreenOrigin(const WindowRec& w) { return outer_ScreenOrigin(w) + w.clientOffset; }

// Only asks Qt for a repaint; the picture reaches the screen later, in paintEvent.
void sync_Screen(WindowRec& w) {
  if (w.clientWidget) w.clientWidget->update();
}

bool ancestors_Visible(const WindowRec& w) {
  const WindowRec* cur = &w;
  while (cur) {
    if (!cur->visible) return false;
    // The climb ends at the first top-level window, so a popup can be visible while the window it
    // belongs to is hidden.
    if (cur->topLevel) return true;
    cur = win(cur->parent);
  }
  return true;
}

void for_EachWindowPreOrder(const std::function<void(WindowRec&)>& f) {
  std::function<void(Hwnd)> walk = [&](Hwnd h) {
    WindowRec* w = win(h);
    if (!w) return;
    f(*w);
    // The callback may have destroyed the window, so it is looked up anew, and the lists are
    // walked as copies.
    w = win(h);
    if (!w) return;
    const std::vector<Hwnd> kids = w->children;
    for (Hwnd c : kids)
      if (WindowRec* k = win(c); k && !k->topLevel) walk(c);
  };
  const std::vector<Hwnd> tops = top_Order();
  for (Hwnd t : tops) walk(t);
}

PlatWidget::PlatWidget(Hwnd h, Role r, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), hwnd(h), role(r) {
  // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

// Copies the stored picture and never calls the window procedure, so Qt may repaint at any time
// without the program drawing again.
void PlatWidget::paintEvent(QPaintEvent*) {
  WindowRec* w = win(hwnd);
  if (!w) return;
  QPainter p(this);
  if (role == Role::Client || role == Role::FrameAndClient) {
    const QPoint at = role == Role::FrameAndClient ? w->clientOffset - w->frameOffset : QPoint(0, 0);
    if (role == Role::FrameAndClient) p.fillRect(rect(), Qt::white);
    if (w->picture.isNull())
      p.fillRect(QRect(at, QSize(w->client.w, w->client.h)), to_QColor(picture_Background(*w)));
    else
      p.drawImage(at, w->picture, QRect(0, 0, w->client.w, w->client.h));
    return;
  }
  // Frame: a 1-pixel black border and a plain caption bar with the title.
  p.fillRect(rect(), QColor(192, 192, 192));
  p.setPen(Qt::black);
  p.drawRect(0, 0, width() - 1, height() - 1);
  if ((w->style & ws::Caption) == ws::Caption && !w->topLevel) {
    // The bar fills rows 1 to 18 and the line below it row 19, which leaves row 20,
    // kCaptionBottom, as the first of the client.
    const QRect bar(1, 1, width() - 2, kCaptionBottom - 2);
    p.fillRect(bar, QColor(0, 0, 128));
    p.drawLine(1, kCaptionBottom - 1, width() - 2, kCaptionBottom - 1);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignHCenter,
               QString::fromStdString(w->title));
  }
}

}  // namespace detail

using namespace detail;

// ---- classes -----------------------------------------------------------

bool register_Class(const WindowClass& cls) {
  // windowBytes becomes the size of each window's word storage, from 0 to 4096 bytes.
  if (cls.name.empty() || !cls.proc || cls.windowBytes < 0 || cls.windowBytes > 4096) return false;
  if (find_Class(cls.name)) return false;
  auto rec = std::make_unique<ClassRec>();
  rec->name = std::string(cls.name);
  rec->proc = cls.proc;
  rec->windowBytes = cls.windowBytes;
  rec->background = cls.background;
  rec->style = cls.style;
  classes().push_back(std::move(rec));
  return true;
}

bool is_ClassRegistered(std::string_view name) { return find_Class(name) != nullptr; }

bool unregister_Class(std::string_view name) {
  ClassRec* c = find_Class(name);
  // Refused while a window still points at the class, and for the built-in control classes, whose
  // kind is not None.
  if (!c || c->windowCount > 0 || c->kind != ControlKind::None) return false;
  std::erase_if(classes(), [c](const std::unique_ptr<ClassRec>& p) { return p.get() == c; });
  return true;
}

// ---- windows -----------------------------------------------------------

Hwnd create_Window(std::string_view className, std::string_view title, std::uint32_t style,
                   int x, int y, int w, int h, Hwnd parent, int id, LParam createParam) {
  ClassRec* cls = find_Class(className);
  if (!cls) return 0;
  WindowRec* pr = nullptr;
  if (parent) {
    pr = win(parent);
    // A window added to a parent already being destroyed could miss the Destroy pass over its
    // children.
    if (!pr || pr->destroying) return 0;
  }
  auto rec = std::make_unique<WindowRec>();
  rec->cls = cls;
  rec->title = std::string(title);
  rec->style = style;
  rec->id = id;
  rec->parent = parent;
  rec->words.assign(static_cast<std::size_t>(cls->windowBytes), 0);
  // A parent without the Child style makes an owned window: it is listed both among the parent's
  // children, and so destroyed with it, and in top_Order.
  rec->topLevel = !pr || !(style & ws::Child);
  rec->outer = Rect{x, y, x + std::max(w, 0), y + std::max(h, 0)};
  rec->enabled = !(style & ws::Disabled);
  compute_Metrics(*rec);
  // The record stays at this address when the table takes ownership, so the pointer outlives the
  // move; the handle is known only afterwards.
  WindowRec* raw = rec.get();
  const Hwnd handle = windows().add(std::move(rec));
  if (!handle) return 0;
  raw->self = handle;
  // Counts and lists are complete before the first message, so destroy_Window can undo everything
  // if Create is refused.
  ++cls->windowCount;
  if (pr) pr->children.push_back(handle);
  if (raw->topLevel) top_Order().push_back(handle);
  raw->stacking = ++stacking_Counter();
  make_Widgets(*raw, raw->topLevel ? nullptr : pr);
  if (!raw->enabled && raw->frame) raw->frame->setEnabled(false);
  // The whole client starts invalid with an erase due, so the first paint covers all of it.
  raw->invalid = QRegion(0, 0, raw->client.w, raw->client.h);
  raw->erase = true;

  CreateInfo info;
  info.createParam = createParam;
  info.parent = parent;
  info.id = id;
  info.x = x;
  info.y = y;
  info.w = w;
  info.h = h;
  info.style = style;
  info.title = title;
  info.className = className;
  // Messages go out in the order Create, Size, Move, ShowWindow. Each handler may destroy the
  // window, and then the caller gets 0.
  if (send_Message(handle, msg::Create, 0, reinterpret_cast<LParam>(&info)) == -1) {
    destroy_Window(handle);
    return 0;
  }
  WindowRec* cur = win(handle);
  if (!cur) return 0;
  send_Message(handle, msg::Size, 0, make_LParam(cur->client.w, cur->client.h));
  cur = win(handle);
  if (!cur) return 0;
  {
    // Top-level windows report their client origin on the screen, children in the parent's client:
    // a captioned child at (10, 10) reports (11, 30).
    const QPoint origin = cur->topLevel ? client_ScreenOrigin(*cur)
                                        : QPoint(cur->outer.left, cur->outer.top) + cur->clientOffset;
    send_Message(handle, msg::Move, 0, make_LParam(origin.x(), origin.y()));
  }
  cur = win(handle);
  if (!cur) return 0;
  if (style & ws::Visible) {
    cur->visible = true;
    if (cur->frame) cur->frame->show();
    send_Message(handle, msg::ShowWindow, 1, 0);
    schedule_Drain();
  }
  return win(handle) ? handle : 0;
}

bool destroy_Window(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return false;
  // Reached when a Destroy handler destroys its own window again: the outer call is still at work
  // and finishes the job.
  if (w->destroying) return true;
  send_DestroyTree(h);
  // Without a display no event loop runs, so every widget keeps the polish
  // and deferred-update requests Qt posted it. A widget that goes with
  // requests pending makes Qt search the whole queue, and a network's worth
  // of windows costs the square of their number. Headless, nothing is ever
  // shown from those requests: they are dropped here in one pass each.
  if (is_Headless() && !windowless()) {
    QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
    QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
  }
  destroy_Record(h);
  return true;
}

bool is_Window(Hwnd h) { return win(h) != nullptr; }

void destroy_AllWindows() {
  // Destroy handlers may create new windows, so the search is repeated until none is left; the
  // bound ends it if they never stop.
  for (int guard = 0; guard < 65536; ++guard) {
    std::vector<Hwnd> all;
    windows().for_Each([&](std::uint16_t h, WindowRec& w) {
      // Only roots are collected, as children go with them. The handles are gathered first because
      // destroying changes the table under the loop.
      if (w.topLevel || !win(w.parent)) all.push_back(h);
    });
    if (all.empty()) break;
    for (Hwnd h : all) destroy_Window(h);
  }
}

// Move is sent only when the client origin changed and Size only when the client size did, in that
// order. A mere move keeps the picture; a new size invalidates the whole client.
void move_Window(Hwnd h, int x, int y, int w, int h2, bool repaint) {
  WindowRec* rec = win(h);
  if (!rec) return;
  const Rect oldOuter = rec->outer;
  const QPoint oldOrigin = QPoint(rec->outer.left, rec->outer.top) + rec->clientOffset;
  const Size oldClient = rec->client;
  rec->outer = Rect{x, y, x + std::max(w, 0), y + std::max(h2, 0)};
  compute_Metrics(*rec);
  resize_Picture(*rec);
  layout_Widgets(*rec);
  const bool sized = !(oldClient == rec->client);
  if (sized) invalidate_Rect(h, nullptr, true);
  const QPoint origin = QPoint(rec->outer.left, rec->outer.top) + rec->clientOffset;
  if (origin != oldOrigin) {
    const QPoint reported = rec->topLevel ? client_ScreenOrigin(*rec) : origin;
    send_Message(h, msg::Move, 0, make_LParam(reported.x(), reported.y()));
  }
  rec = win(h);
  // Reads the size after the Move handler ran, so a size set there is the one reported.
  if (rec && sized) send_Message(h, msg::Size, 0, make_LParam(rec->client.w, rec->client.h));
  if ((rec = win(h))) sync_Screen(*rec);
  // The parent shows again where the window was: it repaints that part.
  if (rec && repaint && !rec->topLevel && rec->visible && !(oldOuter == rec->outer))
    invalidate_Rect(rec->parent, &oldOuter, true);
}

void show_Window(Hwnd h, bool show) {
  WindowRec* w = win(h);
  if (!w || w->visible == show) return;
  w->visible = show;
  if (show)
    w->style |= ws::Visible;
  else
    w->style &= ~ws::Visible;
  if (w->frame) w->frame->setVisible(show);
  // A hidden child uncovers its parent, which repaints that part.
  if (!show && !w->topLevel && w->parent != 0) {
    const Rect outer = w->outer;
    invalidate_Rect(w->parent, &outer, true);
  }
  send_Message(h, msg::ShowWindow, show ? 1 : 0, 0);
  if (show) schedule_Drain();
}

bool is_Visible(Hwnd h) {
  WindowRec* w = win(h);
  return w && ancestors_Visible(*w);
}

void enable_Window(Hwnd h, bool enable) {
  WindowRec* w = win(h);
  if (!w) return;
  w->enabled = enable;
  if (enable)
    w->style &= ~ws::Disabled;
  else
    w->style |= ws::Disabled;
  if (w->frame) w->frame->setEnabled(enable);
}

void raise_Window(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return;
  // Only the stacking number changes; top_Order and the parent's list of children stay in order of
  // creation.
  w->stacking = ++stacking_Counter();
  if (w->frame) w->frame->raise();
}

void set_WindowText(Hwnd h, std::string_view text) {
  if (!win(h)) return;
  // A string_view need not end in a zero byte, which the const char* of SetText requires; the copy
  // lives until the call returns.
  const std::string copy(text);
  send_Message(h, msg::SetText, 0, reinterpret_cast<LParam>(copy.c_str()));
}

std::string get_WindowText(Hwnd h) {
  WindowRec* w = win(h);
  return w ? w->title : std::string();
}

Rect get_ClientRect(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return {};
  return Rect{0, 0, w->client.w, w->client.h};
}

Size desktop_Size() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return Size{800, 800};
  const QSize s = screen->size();
  return Size{s.width(), s.height()};
}

Rect get_WindowRect(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return {};
  const QPoint o = outer_ScreenOrigin(*w);
  return Rect{o.x(), o.y(), o.x() + w->outer.width(), o.y() + w->outer.height()};
}

Rect window_RectInParent(Hwnd h) {
  WindowRec* w = win(h);
  return w ? w->outer : Rect{};
}

Point client_ToScreen(Hwnd h, Point p) {
  WindowRec* w = win(h);
  if (!w) return p;
  const QPoint o = client_ScreenOrigin(*w);
  return Point{p.x + o.x(), p.y + o.y()};
}

Point screen_ToClient(Hwnd h, Point p) {
  WindowRec* w = win(h);
  if (!w) return p;
  const QPoint o = client_ScreenOrigin(*w);
  return Point{p.x - o.x(), p.y - o.y()};
}

Hwnd get_Parent(Hwnd h) {
  WindowRec* w = win(h);
  return w ? w->parent : 0;
}

int get_ControlId(Hwnd h) {
  WindowRec* w = win(h);
  return w ? w->id : 0;
}

std::uint32_t get_Style(Hwnd h) {
  WindowRec* w = win(h);
  return w ? w->style : 0;
}

std::string get_ClassName(Hwnd h) {
  WindowRec* w = win(h);
  return w && w->cls ? w->cls->name : std::string();
}

std::vector<Hwnd> child_Windows(Hwnd h) {
  std::vector<Hwnd> out;
  WindowRec* w = win(h);
  if (!w) return out;
  for (Hwnd c : w->children)
    if (WindowRec* k = win(c); k && !k->topLevel) out.push_back(c);
  return out;
}

std::vector<Hwnd> top_Windows() {
  std::vector<Hwnd> out;
  // Owned windows are left out here although top_Order holds them.
  for (Hwnd h : top_Order())
    if (WindowRec* w = win(h); w && !w->parent) out.push_back(h);
  return out;
}

Hwnd child_WithId(Hwnd parent, int id) {
  for (Hwnd c : child_Windows(parent))
    if (win(c)->id == id) return c;
  return 0;
}

void scroll_Window(Hwnd h, int dx, int dy) {
  WindowRec* w = win(h);
  if (!w || (dx == 0 && dy == 0)) return;
  // An unmade picture is all background: moving it changes nothing.
  if (!w->picture.isNull()) {
    // Source and target overlap, so the pixels are drawn from a separate copy.
    const QImage copy = w->picture.copy();
    QPainter p(&w->picture);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dx, dy, copy);
  }
  const QRegion all(0, 0, w->client.w, w->client.h);
  // What stays in view after the shift. For a client of 100x80 and dy = -10, rows 0 to 69 are kept
  // and rows 70 to 79 become invalid.
  const QRegion kept = all.intersected(all.translated(dx, dy));
  // Areas still waiting for a paint move along with their pixels, and what leaves the client is
  // dropped.
  w->invalid = w->invalid.translated(dx, dy).intersected(all);
  const QRegion strip = all.subtracted(kept);
  if (!strip.isEmpty()) {
    w->invalid += strip;
    w->erase = true;
  }
  sync_Screen(*w);
  schedule_Drain();
  for (Hwnd c : child_Windows(h)) {
    WindowRec* k = win(c);
    if (!k) continue;
    const Rect r = k->outer;
    // No repaint of the parent is asked for, since the picture under the child has been shifted by
    // the same amount.
    move_Window(c, r.left + dx, r.top + dy, r.width(), r.height(), false);
  }
}

// ---- window words ------------------------------------------------------

namespace {
// With 4 bytes of storage a word fits at offset 2 but not at 3. A dead window fits nothing, so
// readers return 0, which looks the same as a stored 0.
bool word_Fits(const WindowRec* w, int offset, int size) {
  return w && offset >= 0 && offset + size <= static_cast<int>(w->words.size());
}
}  // namespace

std::int16_t get_WindowWord(Hwnd h, int offset) {
  WindowRec* w = win(h);
  if (!word_Fits(w, offset, 2)) return 0;
  // Low byte first, whatever the machine's own order: bytes 0x34, 0x12 read as 0x1234, and 0xFF,
  // 0xFF as -1.
  std::uint16_t v = static_cast<std::uint16_t>(w->words[offset] | (w->words[offset + 1] << 8));
  return static_cast<std::int16_t>(v);
}

std::int16_t set_WindowWord(Hwnd h, int offset, std::int16_t value) {
  WindowRec* w = win(h);
  if (!word_Fits(w, offset, 2)) return 0;
  const std::int16_t old = get_WindowWord(h, offset);
  const auto v = static_cast<std::uint16_t>(value);
  w->words[offset] = static_cast<std::uint8_t>(v & 0xFF);
  w->words[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  return old;
}

std::int32_t get_WindowLong(Hwnd h, int offset) {
  WindowRec* w = win(h);
  if (!word_Fits(w, offset, 4)) return 0;
  std::uint32_t v = 0;
  // Starts at the highest byte, so 0x78, 0x56, 0x34, 0x12 give 0x12345678; set_WindowLong writes
  // the same order.
  for (int i = 3; i >= 0; --i) v = (v << 8) | w->words[offset + i];
  return static_cast<std::int32_t>(v);
}

std::int32_t set_WindowLong(Hwnd h, int offset, std::int32_t value) {
  WindowRec* w = win(h);
  if (!word_Fits(w, offset, 4)) return 0;
  const std::int32_t old = get_WindowLong(h, offset);
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    w->words[offset + i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
  return old;
}

// A view into the record itself: writes change the window words directly, and it must not be used
// after the window is destroyed.
std::span<std::uint8_t> window_Bytes(Hwnd h) {
  WindowRec* w = win(h);
  if (!w) return {};
  return std::span<std::uint8_t>(w->words.data(), w->words.size());
}

// ---- pictures ------------------------------------------------------------

bool render_ToPng(Hwnd h, const std::string& path) {
  WindowRec* w = win(h);
  if (!w || path.empty()) return false;
  // Pending areas are painted first, so the file shows the current state. The paint handler may
  // destroy the window, hence the second lookup.
  paint_Invalid(h);
  w = win(h);
  if (!w) return false;
  // Without widgets the image is put together from the records; otherwise Qt grabs the frame
  // widget with its children, without the desktop's own frame.
  if (!w->frame) return compose_Window(*w).save(QString::fromStdString(path), "PNG");
  const QPixmap shot = w->frame->grab();
  return shot.save(QString::fromStdString(path), "PNG");
}

Color window_Pixel(Hwnd h, int x, int y) {
  WindowRec* w = win(h);
  // Outside the client the answer is 0, the same as black. Nothing is painted first, so pending
  // areas show their old pixels.
  if (!w || x < 0 || y < 0 || x >= w->client.w || y >= w->client.h) return 0;
  if (w->picture.isNull()) return picture_Background(*w);
  const QRgb c = w->picture.pixel(x, y);
  // QRgb has red in the higher byte and Color has blue there, so the channels are taken apart and
  // packed again.
  return rgb(qRed(c), qGreen(c), qBlue(c));
}

}  // namespace plat

namespace plat::detail {

// The way back from compute_Metrics: the desktop gives the widget size, and bars and margins are
// put on or taken off. A plain 400x300 widget at (50, 60) has the outer rectangle (50, 60, 458,
// 387).
void desktop_Geometry(Hwnd h, QPoint framePos, QSize size) {
  WindowRec* w = win(h);
  if (!w || !w->topLevel) return;
  const int barW = (w->style & ws::VScroll) ? kBarSize : 0;
  const int barH = (w->style & ws::HScroll) ? kBarSize : 0;
  const int extraW = (w->style & ws::Popup) ? 0 : 8;
  const int extraH = (w->style & ws::Popup) ? 0 : 27;
  const Rect now{framePos.x(), framePos.y(), framePos.x() + size.width() - barW + extraW,
                 framePos.y() + size.height() - barH + extraH};
  // A change the program made itself comes back with the values already in the record and ends
  // here, without a second round of messages.
  if (now == w->outer) return;
  const bool moved = now.left != w->outer.left || now.top != w->outer.top;
  const bool sized = now.width() != w->outer.width() || now.height() != w->outer.height();
  w->outer = now;
  compute_Metrics(*w);
  resize_Picture(*w);
  // The frame already has its new size from the desktop, so only the parts inside it are placed,
  // from (0, 0) as in layout_Widgets.
  if (w->clientWidget && w->clientWidget != w->frame)
    w->clientWidget->setGeometry(0, 0, std::max(w->client.w, 1), std::max(w->client.h, 1));
  if (w->vsb) w->vsb->setGeometry(w->client.w, 0, kBarSize, std::max(w->client.h, 1));
  if (w->hsb) w->hsb->setGeometry(0, w->client.h, std::max(w->client.w, 1), kBarSize);
  layout_Control(*w);
  if (moved) {
    const QPoint o = client_ScreenOrigin(*w);
    // Posted rather than sent, so the program's handlers run later from the message queue and not
    // inside this call.
    post_Message(h, msg::Move, 0, make_LParam(o.x(), o.y()));
  }
  if (sized) {
    invalidate_Rect(h, nullptr, true);
    post_Message(h, msg::Size, 0, make_LParam(w->client.w, w->client.h));
  }
}

}  // namespace plat::detail
