// Desktop input: Qt's mouse, key, close, geometry and drop events on our
// widgets become queued messages; simulated input takes the same road.
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

#include <array>

#include "platform/app.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {

namespace {

// Turns Qt events on the program's widgets into queued window messages, and lets callers simulate
// the same input. InputFilter sorts events by type; locate climbs from the Qt widget to the window
// record, and mouse_Event, key_Event and drop_Event choose target, message and coordinates.
// Simulated input either sends a Qt event to the real widget, and so passes the filter, or, when
// windowless, goes through plain_Mouse and plain_Key, which work on the records. Both roads share
// client_Msg, hit_Code and queue_KeyMessages. State kept between calls is the held simulated
// buttons, the filter and the drop table, whose entries stay until drop_Finish or drop_Shutdown.
constexpr quint32 kSimScanCode = 0x7E5A0000;  // marks simulated key events
// Extra bit for Alt in the modifier mask, next to the mk:: bits; held_Mods sets it and qt_Mods
// turns it into Qt's Alt modifier.
constexpr unsigned kAltFlag = 0x100;

struct DropRec {
  std::vector<std::string> paths;
  // In client coordinates of the window that receives the drop, which may be an ancestor of the
  // one under the mouse.
  Point point;
};

// The handle of a record travels as the WParam of msg::DropFiles, so the record has to outlive the
// Qt drop event; the receiver ends it with drop_Finish.
HandleTable<DropRec>& drops() {
  static HandleTable<DropRec> table;
  return table;
}

// Each simulated event must report the full set of held buttons, so the set is kept between calls.
// Client and non-client simulation share it: a press made through one is still held for the other.
Qt::MouseButtons& sim_Buttons() {
  static Qt::MouseButtons b = Qt::NoButton;
  return b;
}

struct KeyPair {
  int qt;
  WParam vk;
};

// Searched in both directions, and the first match wins, so order matters. Going from Qt, ';' and
// ':' both give 0xBA; going back, 0xBA gives Key_Semicolon because that pair stands first. For the
// same reason Return must stay before Enter, and Tab before Backtab.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, vk::Back},   {Qt::Key_Tab, vk::Tab},         {Qt::Key_Backtab, vk::Tab},
    {Qt::Key_Return, vk::Return},    {Qt::Key_Enter, vk::Return},    {Qt::Key_Shift, vk::Shift},
    {Qt::Key_Control, vk::Control},  {Qt::Key_Alt, vk::Menu},        {Qt::Key_Pause, vk::Pause},
    {Qt::Key_Escape, vk::Escape},    {Qt::Key_Space, vk::Space},     {Qt::Key_PageUp, vk::Prior},
    {Qt::Key_PageDown, vk::Next},    {Qt::Key_End, vk::End},         {Qt::Key_Home, vk::Home},
    {Qt::Key_Left, vk::Left},        {Qt::Key_Up, vk::Up},           {Qt::Key_Right, vk::Right},
    {Qt::Key_Down, vk::Down},        {Qt::Key_Insert, vk::Insert},   {Qt::Key_Delete, vk::Delete},
    {Qt::Key_Semicolon, 0xBA},       {Qt::Key_Colon, 0xBA},          {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},            {Qt::Key_Comma, 0xBC},          {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},           {Qt::Key_Underscore, 0xBD},     {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},         {Qt::Key_Slash, 0xBF},          {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},       {Qt::Key_AsciiTilde, 0xC0},     {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},       {Qt::Key_Backslash, 0xDC},      {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},    {Qt::Key_BraceRight, 0xDD},     {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},        {Qt::Key_Exclam, '1'},          {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},       {Qt::Key_Dollar, '4'},          {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},      {Qt::Key_Ampersand, '7'},       {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},        {Qt::Key_ParenRight, '0'},
};

// Ranges are computed by offset and the rest is looked up in kKeys. Key_7 gives Key0 + 7, but
// Numpad0 + 7 when the keypad modifier is set. A result of 0 means the key has no code, and
// key_Event then swallows it.
WParam vk_FromQt(int key, Qt::KeyboardModifiers mods) {
  const bool keypad = mods & Qt::KeypadModifier;
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return static_cast<WParam>((keypad ? vk::Numpad0 : vk::Key0) + (key - Qt::Key_0));
  // Has to come before the table, which knows just the main-block codes: keypad '+' must give
  // 0x6B, while kKeys would answer 0xBB. Other keypad keys, such as Enter, fall through to the
  // general rules.
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WParam>(vk::KeyA + (key - Qt::Key_A));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<WParam>(vk::F1 + (key - Qt::Key_F1));
  for (const KeyPair& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0;
}

// Inverse of vk_FromQt for simulated keys. Keypad digits share Qt's digit codes, so the difference
// is carried by adding KeypadModifier to *mods; modifiers already there are kept.
int qt_FromVk(WParam v, Qt::KeyboardModifiers* mods) {
  if (v >= vk::Key0 && v <= vk::Key0 + 9) return Qt::Key_0 + (v - vk::Key0);
  if (v >= vk::Numpad0 && v <= vk::Numpad0 + 9) {
    *mods |= Qt::KeypadModifier;
    return Qt::Key_0 + (v - vk::Numpad0);
  }
  if (v >= vk::KeyA && v <= vk::KeyA + 25) return Qt::Key_A + (v - vk::KeyA);
  if (v >= vk::F1 && v < vk::F1 + 24) return Qt::Key_F1 + (v - vk::F1);
  for (const KeyPair& k : kKeys)
    if (k.vk == v) return k.qt;
  // An unmapped code is not lost in the widget road: sim_KeyEvent also stores v as the native
  // virtual key, and key_Event reads it from there.
  return Qt::Key_unknown;
}

Qt::KeyboardModifiers qt_Mods(unsigned modifiers) {
  Qt::KeyboardModifiers m = Qt::NoModifier;
  if (modifiers & mk::Shift) m |= Qt::ShiftModifier;
  if (modifiers & mk::Control) m |= Qt::ControlModifier;
  if (modifiers & kAltFlag) m |= Qt::AltModifier;
  return m;
}

// Takes the modifiers from the recorded key state, so a simulated click made while Shift is
// recorded as down carries Shift too.
Qt::KeyboardModifiers held_Mods() {
  unsigned m = 0;
  if (is_KeyDown(vk::Shift)) m |= mk::Shift;
  if (is_KeyDown(vk::Control)) m |= mk::Control;
  if (is_KeyDown(vk::Menu)) m |= kAltFlag;
  return qt_Mods(m);
}

// Where a Qt widget of ours sits, and which window it belongs to.
struct Hit {
  // Null means nothing was hit; callers test this before using the other fields.
  WindowRec* w = nullptr;
  // Set by locate; hits built from records alone leave it null.
  PlatWidget* face = nullptr;
  QPoint outer;  // the event position from the window's outer top-left
  bool inner = false;  // a control's or scroll bar's own Qt widget
};

// Offset of a face's top-left from the window's outer top-left. Adding it to a face position gives
// an outer position, and subtracting it goes back.
QPoint face_Origin(const WindowRec& w, const PlatWidget* face) {
  return face->role == Role::Client ? w.clientOffset : w.frameOffset;
}

// Climbs the parents until it meets a PlatWidget, moving the point into each parent's coordinates
// on the way. For a viewport at (2, 2) in a client face whose clientOffset is (4, 23), an event at
// (10, 5) becomes (12, 7) in the face and (16, 30) from the outer corner. One step up is enough to
// mark the hit as inner.
Hit locate(QObject* obj, QPoint pos) {
  Hit hit;
  auto* widget = qobject_cast<QWidget*>(obj);
  QPoint p = pos;
  while (widget) {
    if (auto* face = dynamic_cast<PlatWidget*>(widget)) {
      hit.face = face;
      break;
    }
    p = widget->mapToParent(p);
    hit.inner = true;
    widget = widget->parentWidget();
  }
  if (!hit.face) return {};
  hit.w = win(hit.face->hwnd);
  // The widget can still exist when its handle no longer finds a record; that counts as no hit.
  if (!hit.w) return {};
  hit.outer = face_Origin(*hit.w, hit.face) + p;
  return hit;
}

bool inside_Outer(const WindowRec& w, QPoint outer) {
  return outer.x() >= 0 && outer.y() >= 0 && outer.x() < w.outer.width() && outer.y() < w.outer.height();
}

// The window of ours under a point given in the coordinates of a widget.
Hit window_Under(QObject* obj, QPoint pos) {
  // Qt keeps sending moves to the widget that was pressed, even when the mouse has left it, so the
  // widget really under the point is looked up from the top-level widget. A point outside that
  // top-level widget gives an empty hit.
  auto* widget = qobject_cast<QWidget*>(obj);
  if (!widget) return {};
  QWidget* top = widget->window();
  const QPoint at = widget == top ? pos : widget->mapTo(top, pos);
  if (!top->rect().contains(at)) return {};
  QWidget* under = top->childAt(at);
  if (!under) under = top;
  return locate(under, under == top ? at : under->mapFrom(top, at));
}

WParam mouse_Flags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  WParam f = 0;
  if (b & Qt::LeftButton) f |= mk::LButton;
  if (b & Qt::RightButton) f |= mk::RButton;
  if (b & Qt::MiddleButton) f |= mk::MButton;
  if (m & Qt::ShiftModifier) f |= mk::Shift;
  if (m & Qt::ControlModifier) f |= mk::Control;
  return f;
}

// Gives the message for a mouse event in client terms, or 0 for a button without one. Moves are
// answered before the switch because they come with no button. A left double click becomes
// LButtonDblClk just for classes with cs::DblClks; otherwise, and for the right and middle
// buttons, it counts as another press.
MsgId client_Msg(QEvent::Type type, Qt::MouseButton b, const WindowRec& w) {
  const bool dbl = type == QEvent::MouseButtonDblClick;
  if (type == QEvent::MouseMove) return msg::MouseMove;
  const bool down = type == QEvent::MouseButtonPress || dbl;
  switch (b) {
    case Qt::LeftButton:
      if (dbl && w.cls && (w.cls->style & cs::DblClks)) return msg::LButtonDblClk;
      return down ? msg::LButtonDown : msg::LButtonUp;
    case Qt::RightButton:
      return down ? msg::RButtonDown : msg::RButtonUp;
    case Qt::MiddleButton:
      return down ? msg::MButtonDown : msg::MButtonUp;
    default:
      return 0;
  }
}

// Compares against the whole ws::Caption mask, so a style with part of its bits does not count.
// The outermost pixel at top, left and right stays border: with clientOffset.y 23 and width 200
// the caption is x 1..198, y 1..22.
WParam hit_Code(const WindowRec& w, QPoint outer) {
  if ((w.style & ws::Caption) == ws::Caption && outer.y() < w.clientOffset.y() && outer.y() >= 1 &&
      outer.x() >= 1 && outer.x() < w.outer.width() - 1)
    return ht::Caption;
  return ht::Border;
}

// Returns true when the event is used up and Qt's widget must not see it. The tests run in order
// of precedence: capture, then an active window drag, then a control's own widget, then the window
// under the mouse.
bool mouse_Event(QObject* obj, QMouseEvent* e) {
  Hit hit = locate(obj, e->position().toPoint());
  if (!hit.w) return false;
  WindowRec& w = *hit.w;
  const QPoint screenQ = outer_ScreenOrigin(w) + hit.outer;
  const Point screen{screenQ.x(), screenQ.y()};
  // Recorded before any early return that follows, so cursor position and modifier state stay
  // current even for events left to a Qt widget or dropped.
  note_CursorPos(screen);
  set_KeyState(vk::Shift, e->modifiers() & Qt::ShiftModifier);
  set_KeyState(vk::Control, e->modifiers() & Qt::ControlModifier);
  const WParam flags = mouse_Flags(e->buttons(), e->modifiers());
  const Hwnd cap = get_Capture();
  // A capture handle that no longer finds a window is treated as no capture.
  if (WindowRec* c = win(cap)) {
    // The capturing control's own Qt widget handles its events itself; queuing a message as well
    // would handle them twice.
    if (hit.inner && w.self == cap) return false;
    const MsgId m = client_Msg(e->type(), e->button(), *c);
    if (!m) return true;
    // Relative to the capturing window, not the one under the mouse, so the values can be negative
    // or beyond its client size.
    const Point at = screen_ToClient(cap, screen);
    queue_Input(Message{cap, m, flags, make_LParam(at.x, at.y), 0, screen, flags});
    return true;
  }
  if (drag_Active()) {
    // The dragged window follows the mouse wherever the events land.
    const MsgId m = e->type() == QEvent::MouseButtonRelease ? msg::NcLButtonUp : msg::NcMouseMove;
    // Presses and double clicks during a drag are swallowed without a message.
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease)
      queue_Input(Message{w.self, m, ht::Caption, make_LParam(screen.x, screen.y), 0, screen, flags});
    return true;
  }
  if (hit.inner) {
    // Edit fields and list boxes take the focus when clicked, unless the
    // list box keeps it away.
    const bool takes = w.edit || (w.list && w.takesFocus);
    // The focus is moved before the event goes on to Qt, so the control already has it when its
    // widget handles the press. Returning false afterwards lets Qt deliver the event.
    if (takes && e->type() == QEvent::MouseButtonPress && get_Focus() != w.self) focus_FromDesktop(w.self);
    return false;
  }
  if (!inside_Outer(*hit.w, hit.outer)) {
    // Outside the window (a press elsewhere, then a move): as on the classic
    // desktop, the window under the mouse gets it. A capture taken later is
    // honoured when the message is dispatched.
    hit = window_Under(obj, e->position().toPoint());
    // A control with its own Qt widget gets nothing here, since this event was delivered to a
    // different widget.
    if (!hit.w || hit.inner) return true;
  }
  WindowRec& t = *hit.w;
  if (!t.enabled) return true;
  const QPoint local = hit.outer - t.clientOffset;
  const bool inClient = local.x() >= 0 && local.y() >= 0 && local.x() < t.client.w && local.y() < t.client.h;
  // A top-level window gets client messages even for points outside its client area, with
  // coordinates that may be negative. Child windows go on to the non-client messages below.
  if (inClient || t.topLevel) {
    const MsgId m = client_Msg(e->type(), e->button(), t);
    if (m) queue_Input(Message{t.self, m, flags, make_LParam(local.x(), local.y()), 0, screen, flags});
    return true;
  }
  // Non-client messages carry the hit code in WParam and desktop coordinates in LParam, unlike the
  // client ones. Only moves and the left button produce them; a left double click counts as a
  // press.
  const WParam code = hit_Code(t, hit.outer);
  MsgId m = 0;
  if (e->type() == QEvent::MouseMove) m = msg::NcMouseMove;
  else if (e->button() == Qt::LeftButton)
    m = e->type() == QEvent::MouseButtonRelease ? msg::NcLButtonUp : msg::NcLButtonDown;
  if (m) queue_Input(Message{t.self, m, code, make_LParam(screen.x, screen.y), 0, screen, flags});
  return true;
}

// The focused window gets the keys. Without a valid focus they go to the top-level ancestor of the
// window that was hit, or nowhere (0) when the parent chain breaks off.
Hwnd key_Target(const Hit& hit) {
  if (Hwnd f = get_Focus(); win(f)) return f;
  WindowRec* cur = hit.w;
  while (cur && !cur->topLevel) cur = win(cur->parent);
  return cur ? cur->self : 0;
}

// The key messages of one press or release, and the character a press
// types, for the window with the keyboard.
void queue_KeyMessages(Hwnd target, bool press, WParam v, const QString& text, Qt::KeyboardModifiers mods,
                       bool autoRepeat) {
  const bool alt = mods & Qt::AltModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  // Shift's and Control's own events are left out here: their state is set from press or release
  // below, whatever the event's modifiers say about the key itself.
  if (v != vk::Shift) set_KeyState(vk::Shift, mods & Qt::ShiftModifier);
  if (v != vk::Control) set_KeyState(vk::Control, ctrl);
  const Point cursor = last_CursorPos();
  if (press) {
    // Bit 0 is a repeat count of 1, bit 29 says Alt is held and bit 30 that the key was already
    // down. Alt with auto-repeat gives 0x60000001.
    const LParam lp = 1 | (alt ? (1 << 29) : 0) | (autoRepeat ? (1 << 30) : 0);
    set_KeyState(v, true);
    queue_Input(Message{target, alt ? msg::SysKeyDown : msg::KeyDown, v, lp, 0, cursor});
    int ch = 0;
    // Only the first UTF-16 unit of the text counts, and only below 256; text beyond that produces
    // no character here.
    if (!text.isEmpty() && text[0].unicode() < 256) ch = text[0].unicode();
    // These keys type a character equal to their key code, so a simulated press without text still
    // sends it.
    if (!ch && (v == vk::Back || v == vk::Return || v == vk::Escape || v == vk::Tab)) ch = v;
    // Ctrl with a letter types a control character: for Ctrl+C, v is KeyA + 2 and ch becomes 3.
    if (!ch && ctrl && v >= vk::KeyA && v <= vk::KeyA + 25) ch = v - vk::KeyA + 1;
    // 127 is the ASCII delete character; a key whose text is that sends its key message but no
    // character.
    if (ch && ch != 127)
      queue_Input(Message{target, alt ? msg::SysChar : msg::Char, static_cast<WParam>(ch), lp, 0, cursor});
  } else {
    // A release sets bits 30 and 31, was down and is going up. The shifts are done unsigned
    // because 1 << 31 does not fit a signed int, and the cast through int32 keeps the sign:
    // without Alt the bits are 0xC0000001, or -1073741823.
    const LParam lp = static_cast<LParam>(static_cast<std::int32_t>(
        1u | (alt ? (1u << 29) : 0u) | (1u << 30) | (1u << 31)));
    set_KeyState(v, false);
    queue_Input(Message{target, alt ? msg::SysKeyUp : msg::KeyUp, v, lp, 0, cursor});
  }
}

// Mouse position plays no part, so locate is called with (0, 0) just to find the window. Keys on
// an edit field's widget go to edit_Key; other controls' widgets keep theirs by the false result.
bool key_Event(QObject* obj, QKeyEvent* e) {
  Hit hit = locate(obj, QPoint(0, 0));
  if (!hit.w) return false;
  if (hit.inner) {
    if (hit.w->edit && obj == hit.w->edit) return edit_Key(*hit.w, e);
    return false;
  }
  const Hwnd target = key_Target(hit);
  if (!target) return true;
  // A simulated event carries the caller's own key code, which is used as it stands. Mapping back
  // from the Qt key could change it, as several codes share one Qt key or have none.
  WParam v = e->nativeScanCode() == kSimScanCode ? static_cast<WParam>(e->nativeVirtualKey())
                                                 : vk_FromQt(e->key(), e->modifiers());
  if (!v) return true;
  queue_KeyMessages(target, e->type() == QEvent::KeyPress, v, e->text(), e->modifiers(), e->isAutoRepeat());
  return true;
}

// Finds the nearest window, from w upwards, that accepts files. The climb ends at the top-level
// window, so a parent handle held by that one is not followed.
WindowRec* drop_Target(WindowRec* w) {
  while (w && !w->acceptFiles) w = w->topLevel ? nullptr : win(w->parent);
  return w;
}

bool drop_Event(QObject* obj, QDropEvent* e) {
  Hit hit = locate(obj, e->position().toPoint());
  if (!hit.w) return false;
  WindowRec* target = drop_Target(hit.w);
  if (!target || !e->mimeData() || !e->mimeData()->hasUrls()) return false;
  // Enter and move events merely tell Qt that a drop would be welcome; the record is built on the
  // drop itself.
  if (e->type() != QEvent::Drop) {
    e->acceptProposedAction();
    return true;
  }
  auto rec = std::make_unique<DropRec>();
  for (const QUrl& url : e->mimeData()->urls())
    rec->paths.push_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
  // The hit window and the target can differ, so the point goes through desktop coordinates before
  // it is made relative to the target's client area.
  const QPoint screenQ = outer_ScreenOrigin(*hit.w) + hit.outer;
  rec->point = screen_ToClient(target->self, Point{screenQ.x(), screenQ.y()});
  const Handle h = drops().add(std::move(rec));
  // With no handle there is nothing for the receiver to read, so no message is queued.
  if (h) queue_Input(Message{target->self, msg::DropFiles, h, 0, 0, Point{screenQ.x(), screenQ.y()}});
  e->acceptProposedAction();
  return true;
}

// Reacts only to the frame widget of a top-level window; client faces and child windows pass
// through untouched.
bool geometry_Event(QObject* obj, QEvent* e) {
  auto* face = dynamic_cast<PlatWidget*>(obj);
  if (!face) return false;
  WindowRec* w = win(face->hwnd);
  if (!w || !w->topLevel || w->frame != face) return false;
  if (e->type() == QEvent::Close) {
    post_Message(w->self, msg::Close, 0, 0);
    // Refusing Qt's close keeps the widget open; whether the window goes away is up to the
    // handling of msg::Close.
    e->ignore();
    return true;
  }
  // Move and resize are only reported, and the false result lets the widget process them as usual.
  desktop_Geometry(w->self, face->pos(), face->size());
  return false;
}

class InputFilter : public QObject {
 public:
  // The casts follow from the event type; Qt's drag enter and drag move events derive from
  // QDropEvent, so one handler serves all three. Returning false passes the event on to the
  // widget.
  bool eventFilter(QObject* obj, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return mouse_Event(obj, static_cast<QMouseEvent*>(e));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return key_Event(obj, static_cast<QKeyEvent*>(e));
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return drop_Event(obj, static_cast<QDropEvent*>(e));
      case QEvent::Close:
      case QEvent::Resize:
      case QEvent::Move:
        return geometry_Event(obj, e);
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        if (!is_Headless()) {
          auto* face = dynamic_cast<PlatWidget*>(obj);
          WindowRec* w = face ? win(face->hwnd) : nullptr;
          if (w && w->topLevel && w->frame == face)
            post_Message(w->self, msg::Activate, e->type() == QEvent::WindowActivate ? 1 : 0, 0);
        }
        return false;
      // Qt can move the focus into a control's widget by itself, and this brings the program's own
      // focus into line. The comparison skips the call when that window already has it.
      case QEvent::FocusIn:
        if (!is_Headless()) {
          Hit hit = locate(obj, QPoint(0, 0));
          if (hit.w && hit.inner && get_Focus() != hit.w->self) focus_FromDesktop(hit.w->self);
        }
        return false;
      default:
        return false;
    }
  }
};

// Returns the pointer by reference, so install_Filter can fill it and remove_Filter can clear it.
InputFilter*& filter_Instance() {
  static InputFilter* f = nullptr;
  return f;
}

// ---- input without widgets -----------------------------------------------
//
// The same translation as mouse_Event and key_Event, with the records
// standing in for the widgets: a control's own face covers its client area,
// children cover their outer rectangles inside the parent's client area,
// and the higher stacked sibling is on top.

// The controls whose input a Qt widget of their own takes.
bool has_Inner(const WindowRec& w) {
  // A true result therefore also means cls is set, which plain_Mouse relies on when it reads
  // cls->kind for an inner event.
  if (!w.cls) return false;
  switch (w.cls->kind) {
    case ControlKind::Edit:
    case ControlKind::List:
    case ControlKind::ScrollBar:
    case ControlKind::Button: return true;
    default: return false;
  }
}

// The deepest visible window at a point given from w's outer top-left.
Hit record_Under(WindowRec& w, QPoint outer) {
  // Children are placed in client coordinates, so the point is converted first. With clientOffset
  // (4, 23), outer (50, 60) becomes (46, 37); a child at (40, 30) is then searched with (6, 7). A
  // point outside the client area belongs to w itself and is not inner, even for a control.
  const QPoint c = outer - w.clientOffset;
  if (c.x() < 0 || c.y() < 0 || c.x() >= w.client.w || c.y() >= w.client.h) return Hit{&w, nullptr, outer, false};
  WindowRec* best = nullptr;
  for (Hwnd k : w.children) {
    WindowRec* r = win(k);
    if (!r || r->topLevel || !r->visible) continue;
    const bool inside = c.x() >= r->outer.left && c.y() >= r->outer.top && c.x() < r->outer.right &&
                        c.y() < r->outer.bottom;
    // Of children with equal stacking, the earlier one in the list is kept.
    if (inside && (!best || r->stacking > best->stacking)) best = r;
  }
  if (best) return record_Under(*best, c - QPoint(best->outer.left, best->outer.top));
  return Hit{&w, nullptr, outer, has_Inner(w)};
}

// Which window of w's top-level window lies under a desktop point.
Hit record_At(const WindowRec& w, QPoint screen) {
  const WindowRec* top = &w;
  while (top && !top->topLevel) top = win(top->parent);
  if (!top) return {};
  WindowRec* t = win(top->self);
  const QPoint outer = screen - outer_ScreenOrigin(*t);
  const int barW = (t->style & ws::VScroll) ? 16 : 0;
  const int barH = (t->style & ws::HScroll) ? 16 : 0;
  // The area that can be hit is the client size plus 16 pixels for each scroll bar, at least 1 x
  // 1: a 100 x 80 client with a vertical bar gives 116 x 80. Points outside it hit no window.
  const QRect face(t->frameOffset, QSize(std::max(t->client.w + barW, 1), std::max(t->client.h + barH, 1)));
  if (!face.contains(outer)) return {};
  return record_Under(*t, outer);
}

}  // namespace

// Follows mouse_Event's order of tests, with one difference: no Qt widget stands behind a control,
// so where mouse_Event returns false this must call control_Input itself. The outer point counts
// from w's outer top-left, and held is the button state after the event.
void plain_Mouse(WindowRec& w, QEvent::Type type, QPoint outer, bool inner, Qt::MouseButton button,
                 Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
  // Kept as a handle because the record may be gone after the focus change below.
  const Hwnd self = w.self;
  const QPoint screenQ = outer_ScreenOrigin(w) + outer;
  const Point screen{screenQ.x(), screenQ.y()};
  note_CursorPos(screen);
  set_KeyState(vk::Shift, mods & Qt::ShiftModifier);
  set_KeyState(vk::Control, mods & Qt::ControlModifier);
  const WParam flags = mouse_Flags(held, mods);
  const Hwnd cap = get_Capture();
  if (WindowRec* c = win(cap)) {
    if (inner && self == cap) {
      control_Input(w, type, outer - w.clientOffset, button);
      return;
    }
    const MsgId m = client_Msg(type, button, *c);
    if (!m) return;
    const Point at = screen_ToClient(cap, screen);
    queue_Input(Message{cap, m, flags, make_LParam(at.x, at.y), 0, screen, flags});
    return;
  }
  if (drag_Active()) {
    const MsgId m = type == QEvent::MouseButtonRelease ? msg::NcLButtonUp : msg::NcMouseMove;
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)
      queue_Input(Message{self, m, ht::Caption, make_LParam(screen.x, screen.y), 0, screen, flags});
    return;
  }
  if (inner) {
    const bool takes = is_EditRecord(w) || (w.cls->kind == ControlKind::List && w.takesFocus);
    if (takes && type == QEvent::MouseButtonPress && get_Focus() != self) focus_FromDesktop(self);
    // Moving the focus can run other code, so the record is looked up again and the input is
    // dropped if the window no longer exists.
    if (WindowRec* again = win(self)) control_Input(*again, type, outer - again->clientOffset, button);
    return;
  }
  Hit hit{&w, nullptr, outer, false};
  if (!inside_Outer(w, outer)) {
    hit = record_At(w, screenQ);
    if (!hit.w || hit.inner) return;
  }
  WindowRec& t = *hit.w;
  if (!t.enabled) return;
  const QPoint local = hit.outer - t.clientOffset;
  const bool inClient = local.x() >= 0 && local.y() >= 0 && local.x() < t.client.w && local.y() < t.client.h;
  if (inClient || t.topLevel) {
    const MsgId m = client_Msg(type, button, t);
    if (m) queue_Input(Message{t.self, m, flags, make_LParam(local.x(), local.y()), 0, screen, flags});
    return;
  }
  const WParam code = hit_Code(t, hit.outer);
  MsgId m = 0;
  if (type == QEvent::MouseMove) m = msg::NcMouseMove;
  else if (button == Qt::LeftButton)
    m = type == QEvent::MouseButtonRelease ? msg::NcLButtonUp : msg::NcLButtonDown;
  if (m) queue_Input(Message{t.self, m, code, make_LParam(screen.x, screen.y), 0, screen, flags});
}

namespace {

// Key messages for what no control took, as key_Event makes them.
void key_Messages(WindowRec& w, QEvent::Type type, WParam v, const QString& text, Qt::KeyboardModifiers mods) {
  // A hit with just the window filled in is all key_Target needs for its fallback to the top-level
  // window.
  Hit hit{&w, nullptr, QPoint(), false};
  const Hwnd target = key_Target(hit);
  if (!target || !v) return;
  queue_KeyMessages(target, type == QEvent::KeyPress, v, text, mods, false);
}

// A key for the window that would have the Qt focus: an edit field or a
// list box takes what its widget takes, the rest become key messages.
void plain_Key(WindowRec& w, QEvent::Type type, int key, WParam v, const QString& text,
               Qt::KeyboardModifiers mods) {
  // Only presses are offered to controls; releases go straight to key messages. In an enabled edit
  // field Enter notifies the parent and produces no key message. A key that control_Key does not
  // take continues as a message.
  if (type == QEvent::KeyPress && is_EditRecord(w)) {
    if (w.enabled && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      notify_Parent(w, notify::EditMaxText);
      return;
    }
    if (control_Key(w, key, text, mods)) return;
  } else if (type == QEvent::KeyPress && has_Inner(w) && control_Key(w, key, text, mods)) {
    return;
  }
  // The control may have been destroyed while handling the key, hence the fresh lookup.
  if (WindowRec* again = win(w.self)) key_Messages(*again, type, v, text, mods);
}

// Sends a simulated mouse event to the widget that takes input at a client
// point of the window.
void sim_Mouse(Hwnd h, QEvent::Type type, int x, int y, Qt::MouseButton button) {
  WindowRec* w = win(h);
  if (!w) return;
  if (windowless()) {
    Qt::MouseButtons& held = sim_Buttons();
    // The held set is updated before the event is built, as Qt reports it: a press already
    // includes its button, a release no longer does.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
    if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
    plain_Mouse(*w, type, w->clientOffset + QPoint(x, y), has_Inner(*w), button, held, held_Mods());
    return;
  }
  QWidget* target = input_Widget(*w);
  if (!target) return;
  // The given point is in client coordinates, but a control's input widget may sit elsewhere
  // inside the client widget.
  const QPoint fromClient = w->clientWidget ? target->mapFrom(w->clientWidget, QPoint(x, y)) : QPoint(x, y);
  QPoint local = fromClient;
  // The client widget may itself have the frame's role and start at frameOffset. With clientOffset
  // (4, 23) and frameOffset (0, 0), client point (10, 5) is then widget point (14, 28); for a face
  // with the client role the offsets cancel.
  if (target == w->clientWidget) local = QPoint(x, y) + w->clientOffset - face_Origin(*w, w->clientWidget);
  Qt::MouseButtons& held = sim_Buttons();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
  if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
  QMouseEvent ev(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, held_Mods());
  QCoreApplication::sendEvent(target, &ev);
}

// Here x and y count from the window's outer top-left, so caption and border can be reached.
// Non-move events use the left button.
void sim_NcMouse(Hwnd h, QEvent::Type type, int x, int y) {
  WindowRec* w = win(h);
  if (!w || (!w->frame && !windowless())) return;
  const QPoint local = QPoint(x, y) - w->frameOffset;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  Qt::MouseButtons& held = sim_Buttons();
  if (type == QEvent::MouseButtonPress) held |= Qt::LeftButton;
  if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(Qt::LeftButton);
  if (!w->frame) {
    plain_Mouse(*w, type, QPoint(x, y), false, button, held, held_Mods());
    return;
  }
  QMouseEvent ev(type, QPointF(local), QPointF(w->frame->mapToGlobal(local)), button, held, held_Mods());
  QCoreApplication::sendEvent(w->frame, &ev);
}

void sim_KeyEvent(QEvent::Type type, WParam v, const QString& text, unsigned modifiers) {
  // Without a focused window the first top-level window stands in; with no windows at all the key
  // is dropped.
  WindowRec* w = win(get_Focus());
  if (!w) {
    const std::vector<Hwnd> tops = top_Windows();
    w = tops.empty() ? nullptr : win(tops.front());
  }
  if (!w) return;
  Qt::KeyboardModifiers mods = qt_Mods(modifiers);
  const int key = qt_FromVk(v, &mods);
  if (windowless()) {
    plain_Key(*w, type, key, v, text, mods);
    return;
  }
  QWidget* target = w->edit ? static_cast<QWidget*>(w->edit) : input_Widget(*w);
  if (!target) return;
  // The scan code marks the event as simulated, which makes key_Event take v directly.
  QKeyEvent ev(type, key, mods, kSimScanCode, v, 0, text);
  QCoreApplication::sendEvent(target, &ev);
}

}  // namespace

// One filter object serves every widget and is created on first use.
void install_Filter(QObject* obj) {
  InputFilter*& f = filter_Instance();
  if (!f) f = new InputFilter();
  obj->installEventFilter(f);
}

// Qt detaches a destroyed filter from the objects it watched. The pointer is cleared so that a
// later install_Filter creates a new one.
void remove_Filter() {
  delete filter_Instance();
  filter_Instance() = nullptr;
}

void drop_Shutdown() {
  std::vector<Handle> all;
  // Handles are collected first, so that records are not taken out of the table while it is being
  // walked.
  drops().for_Each([&](std::uint16_t h, DropRec&) { all.push_back(h); });
  for (Handle h : all) drops().take(h);
}

// A control's own widget comes before the client face. For a list it is the viewport, since that
// is where Qt delivers a scroll area's mouse events. The result can be null when the window has no
// widgets.
QWidget* input_Widget(WindowRec& w) {
  if (w.edit) return w.edit;
  if (w.list) return w.list->viewport();
  if (w.bar) return w.bar;
  if (w.button) return w.button;
  return w.clientWidget;
}

}  // namespace detail

using namespace detail;

// ---- dropped files -----------------------------------------------------

void accept_Files(Hwnd h, bool accept) {
  WindowRec* w = win(h);
  if (!w) return;
  // The flag steers drop_Target, while setAcceptDrops makes Qt deliver drag events to the widgets;
  // both are needed for real drops.
  w->acceptFiles = accept;
  if (w->frame) w->frame->setAcceptDrops(accept);
  if (w->clientWidget) w->clientWidget->setAcceptDrops(accept);
}

int drop_FileCount(WParam drop) {
  auto* d = drops().get(drop);
  return d ? static_cast<int>(d->paths.size()) : 0;
}

// Returns a copy, so the name stays valid after drop_Finish. An unknown handle or an index outside
// 0..count-1 gives an empty string.
std::string drop_FileName(WParam drop, int index) {
  auto* d = drops().get(drop);
  if (!d || index < 0 || index >= static_cast<int>(d->paths.size())) return {};
  return d->paths[static_cast<std::size_t>(index)];
}

Point drop_Point(WParam drop) {
  auto* d = drops().get(drop);
  return d ? d->point : Point{};
}

// Removes the record; the receiver should read names and point first, because they cannot be
// fetched through this handle afterwards.
void drop_Finish(WParam drop) { drops().take(drop); }

// ---- simulated input ---------------------------------------------------

namespace {
Qt::MouseButton qt_Button(Button b) {
  switch (b) {
    case Button::Right: return Qt::RightButton;
    case Button::Middle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}
}  // namespace

void sim_MouseDown(Hwnd h, int x, int y, Button b) { sim_Mouse(h, QEvent::MouseButtonPress, x, y, qt_Button(b)); }
void sim_MouseUp(Hwnd h, int x, int y, Button b) { sim_Mouse(h, QEvent::MouseButtonRelease, x, y, qt_Button(b)); }
void sim_MouseMove(Hwnd h, int x, int y) { sim_Mouse(h, QEvent::MouseMove, x, y, Qt::NoButton); }

// Reproduces Qt's order for a double click, where the second press arrives as the double-click
// event. A class without cs::DblClks sees two ordinary clicks.
void sim_DoubleClick(Hwnd h, int x, int y) {
  sim_Mouse(h, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
  sim_Mouse(h, QEvent::MouseButtonRelease, x, y, Qt::LeftButton);
  sim_Mouse(h, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
  sim_Mouse(h, QEvent::MouseButtonRelease, x, y, Qt::LeftButton);
}

void sim_NcMouseDown(Hwnd h, int x, int y) { sim_NcMouse(h, QEvent::MouseButtonPress, x, y); }
void sim_NcMouseMove(Hwnd h, int x, int y) { sim_NcMouse(h, QEvent::MouseMove, x, y); }
void sim_NcMouseUp(Hwnd h, int x, int y) { sim_NcMouse(h, QEvent::MouseButtonRelease, x, y); }

// The text goes with both events, but only the press turns it into a character.
void sim_Key(WParam vk, std::string_view text, unsigned modifiers) {
  const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  sim_KeyEvent(QEvent::KeyPress, vk, t, modifiers);
  sim_KeyEvent(QEvent::KeyRelease, vk, t, modifiers);
}

void sim_KeyDown(WParam vk, unsigned modifiers) { sim_KeyEvent(QEvent::KeyPress, vk, {}, modifiers); }
void sim_KeyUp(WParam vk, unsigned modifiers) { sim_KeyEvent(QEvent::KeyRelease, vk, {}, modifiers); }

void sim_DropFiles(Hwnd h, const std::vector<std::string>& paths, int x, int y) {
  WindowRec* w = win(h);
  if (!w || (!w->clientWidget && !windowless())) return;
  // Qt hands drops only to widgets that accept them: aim at the window
  // that takes the files, at the same place on the desktop.
  WindowRec* target = drop_Target(w);
  if (!target || (!target->clientWidget && !windowless())) return;
  const Point screen = client_ToScreen(h, Point{x, y});
  const Point at = screen_ToClient(target->self, screen);
  // Without widgets there is no Qt event to translate, so the record is built here and the paths
  // are stored unchanged.
  if (!target->clientWidget) {
    auto rec = std::make_unique<DropRec>();
    rec->paths = paths;
    rec->point = at;
    const Handle drop = drops().add(std::move(rec));
    if (drop) queue_Input(Message{target->self, msg::DropFiles, drop, 0, 0, screen});
    return;
  }
  QMimeData mime;
  QList<QUrl> urls;
  // Local-file URLs are what drop_Event turns back into plain paths.
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  mime.setUrls(urls);
  const QPoint local = QPoint(at.x, at.y) + target->clientOffset - face_Origin(*target, target->clientWidget);
  // A QDropEvent has type Drop by default, so drop_Event builds the record at once. It copies the
  // paths out, so mime needs to live only until that call returns.
  QDropEvent ev(QPointF(local), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  // QApplication lets drops through only after a desktop drag; hand the
  // event to the translation the filter uses.
  drop_Event(target->clientWidget, &ev);
}

}  // namespace plat
