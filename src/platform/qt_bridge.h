// Private glue of the platform layer: the handle tables, the records behind
// windows, and the Qt widgets that show them. Only src/platform includes it.
#pragma once

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

class QLineEdit;
class QListWidget;
class QScrollBar;
class QPushButton;
class QKeyEvent;

namespace plat::detail {

// 16-bit handles in a fixed table. 0 is never handed out, and a freed
// handle is not reused at once: a rolling counter skips live slots.
template <class T>
class HandleTable {
 public:
  // The 65,536 slots are made with the first item: tables that stay empty
  // (a headless run draws nothing) cost nothing to walk or to drop.
  std::uint16_t add(std::unique_ptr<T> item) {
    if (slots_.empty()) slots_.resize(65536);
    for (int tries = 0; tries < 65535; ++tries) {
      next_ = static_cast<std::uint16_t>(next_ + 1);
      if (next_ == 0) next_ = 1;
      if (!slots_[next_]) {
        slots_[next_] = std::move(item);
        ++count_;
        return next_;
      }
    }
    return 0;
  }
  T* get(std::uint16_t h) const { return h && h < slots_.size() ? slots_[h].get() : nullptr; }
  // Takes the item out; the caller destroys it.
  std::unique_ptr<T> take(std::uint16_t h) {
    if (!h || h >= slots_.size() || !slots_[h]) return nullptr;
    --count_;
    return std::move(slots_[h]);
  }
  std::size_t count() const { return count_; }
  // In handle order; f must not add or take items. The walk ends at the
  // last item, not at the end of the table.
  template <class F>
  void for_Each(F&& f) const {
    std::size_t left = count_;
    for (std::size_t i = 1; left > 0 && i < slots_.size(); ++i) {
      if (!slots_[i]) continue;
      --left;
      f(static_cast<std::uint16_t>(i), *slots_[i]);
    }
  }

 private:
  std::vector<std::unique_ptr<T>> slots_;
  std::uint16_t next_ = 0;
  std::size_t count_ = 0;
};

enum class ControlKind { None, Static, Edit, List, ScrollBar, Button };

struct ClassRec {
  std::string name;
  WndProc proc = nullptr;
  int windowBytes = 0;
  Handle background = 0;
  std::uint32_t style = 0;
  ControlKind kind = ControlKind::None;
  int windowCount = 0;
};

struct BarState {
  int min = 0;
  int max = 100;
  int pos = 0;
};

// Which part of a window a Qt widget shows.
enum class Role { Frame, Client, FrameAndClient, Inner };

// The Qt face of a window: a frame (border, caption) or the client picture.
class PlatWidget : public QWidget {
 public:
  PlatWidget(Hwnd h, Role role, QWidget* parent, Qt::WindowFlags flags = {});
  Hwnd hwnd;
  Role role;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

struct WindowRec {
  Hwnd self = 0;
  ClassRec* cls = nullptr;
  std::string title;
  std::uint32_t style = 0;
  int id = 0;
  Hwnd parent = 0;
  std::vector<std::uint8_t> words;
  bool visible = false;
  bool enabled = true;
  bool topLevel = false;
  Rect outer;           // parent client coordinates, or the desktop
  QPoint clientOffset;  // client origin from the outer top-left
  QPoint frameOffset;   // where the Qt frame widget starts, from the outer top-left
  Size client;
  // Made on the first drawing or reading: until then the picture is the
  // class background (see window_Picture).
  QImage picture;
  QRegion invalid;
  bool erase = false;
  BarState hbar, vbar;
  std::vector<Hwnd> children;
  bool acceptFiles = false;
  bool destroying = false;
  PlatWidget* frame = nullptr;
  PlatWidget* clientWidget = nullptr;
  QScrollBar* hsb = nullptr;
  QScrollBar* vsb = nullptr;
  // System controls.
  QLineEdit* edit = nullptr;
  QListWidget* list = nullptr;
  QScrollBar* bar = nullptr;
  QPushButton* button = nullptr;
  BarState ctlBar;
  int editLimit = 30000;
  int editLen = 0;  // length after the last change
  int itemHeight = 16;
  int quiet = 0;  // >0 while the layer itself changes a control
  Handle font = 0;
  // Without widgets the controls keep their state here.
  std::vector<std::string> items;  // list box
  int curSel = -1;
  int topIndex = 0;
  bool takesFocus = true;
  int editCursor = 0;  // edit field: caret and the other end of the selection
  int editAnchor = 0;
  bool pressed = false;  // a button or list box under a press
  std::uint32_t stacking = 0;  // among siblings: the higher one is on top
};

// ---- shared state and helpers (window.cpp) ------------------------------

WindowRec* win(Hwnd h);
// The window's client picture, made now if nothing has drawn on it yet.
QImage& window_Picture(WindowRec& w);
Color picture_Background(const WindowRec& w);
// Windowless: windows are records alone, without Qt widgets.
bool windowless();
// Windowless stand-ins for what the Qt widgets do with input: a mouse event
// at a point from the window's outer top-left (inner: on a control's own
// face), and what a control does with a mouse event in its client area or
// with a key press (false: the key goes on as key messages).
void plain_Mouse(WindowRec& w, QEvent::Type type, QPoint outer, bool inner, Qt::MouseButton button,
                 Qt::MouseButtons held, Qt::KeyboardModifiers mods);
void control_Input(WindowRec& w, QEvent::Type type, QPoint client, Qt::MouseButton button);
bool control_Key(WindowRec& w, int key, const QString& text, Qt::KeyboardModifiers mods);
bool is_EditRecord(const WindowRec& w);
void init_ControlRecord(WindowRec& w);
// The window with its frame, bars, controls and children, drawn plainly.
QImage compose_Window(WindowRec& w);
ClassRec* find_Class(std::string_view name);
void register_BuiltinClasses();
void clear_Classes();
// Outer rectangle's top-left of a window on the desktop.
QPoint outer_ScreenOrigin(const WindowRec& w);
QPoint client_ScreenOrigin(const WindowRec& w);
// The deepest Qt widget of a window that receives input at a client point.
QWidget* input_Widget(WindowRec& w);
void sync_Screen(WindowRec& w);
// The desktop moved or resized a top-level window (position of its frame,
// size of its Qt widget).
void desktop_Geometry(Hwnd h, QPoint framePos, QSize size);  // schedule a Qt repaint of the window
bool ancestors_Visible(const WindowRec& w);
void for_EachWindowPreOrder(const std::function<void(WindowRec&)>& f);
std::string to_Lower(std::string_view s);

// ---- messages (messages.cpp) -------------------------------------------

void queue_Input(const Message& m);  // from the desktop or the controls
void purge_Window(Hwnd h);           // drop its queued messages and timers
void paint_Invalid(Hwnd root);       // Paint to every invalid visible window under root (0 = all)
void schedule_Drain();
void reset_Messages();               // shutdown
Point last_CursorPos();
void note_CursorPos(Point p);
void set_KeyState(WParam vk, bool down);
void forget_Window(Hwnd h);  // capture, focus, drag
bool drag_Active();
// The user moved the focus onto a control; KillFocus / SetFocus are queued.
void focus_FromDesktop(Hwnd h);

// ---- input (input.cpp) --------------------------------------------------

void install_Filter(QObject* obj);
void remove_Filter();
bool edit_Key(WindowRec& w, QKeyEvent* e);  // true: consumed

// ---- controls (controls.cpp) --------------------------------------------

void create_ControlWidget(WindowRec& w);
void layout_Control(WindowRec& w);
void control_SetText(WindowRec& w);
Result control_Proc(Hwnd h, MsgId m, WParam wp, LParam lp);
void notify_Parent(WindowRec& w, std::uint16_t code);
void make_OwnBars(WindowRec& w);

// ---- drawing (gdi.cpp / bitmaps.cpp) ------------------------------------

QImage* bitmap_Image(Handle bitmap);
void release_WindowDcs(Hwnd h);  // a window goes: its contexts become empty
void init_Gdi();
void shutdown_Gdi();
QColor to_QColor(Color c);
Color brush_Color(Handle brush, bool* isNull);
// A context on a window's picture; clip = nullptr: the whole picture.
Dc make_WindowDc(Hwnd h, const QRegion* clip);
void drop_Shutdown();
void dialogs_Shutdown();
void system_Shutdown();
void timers_Shutdown();
void sound_Shutdown();

}  // namespace plat::detail
