// The message queue, sending and posting, the default handler, message
// loops, timers, capture, focus and the painting cycle.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstring>
#include <deque>
#include <map>

#include "platform/app.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {

namespace {

// Holds the state that posting, dispatching, waiting and painting share through qs(). Posted
// messages enter at the back through append(), which schedules a drain; the drain takes them from
// the front, hands them to dispatch_Message() and paints once the queue is empty or a Quit is at
// its front. Window handles are kept here instead of record pointers, and win() is asked again
// before a record is used, because a handler may have destroyed the window.
struct QueueState {
  std::deque<Message> queue;
  int suspend = 0;          // >0: the layer must not dispatch behind the caller's back
  // True from the moment the zero timer is set until drain_Now() starts, so that a burst of posts
  // shares one timer.
  bool drainScheduled = false;
  // The running message loops, innermost last. The pointers refer to locals of run_MessageLoop(),
  // which takes its own out again before it returns.
  std::vector<QEventLoop*> runLoops;
  // The loop of the innermost wait_ForMessage(), or null; append() ends it early.
  QEventLoop* waitLoop = nullptr;
  Hwnd capture = 0;
  Hwnd focus = 0;
  Point cursor;
  std::array<bool, 256> keys{};
  // Caption drag.
  Hwnd dragWindow = 0;
  // Mouse and window position when the drag began. Moves are reckoned from these and not from the
  // previous step, so errors cannot add up.
  Point dragStartMouse;
  Rect dragStartRect;
};

QueueState& qs() {
  static QueueState s;
  return s;
}

struct TimerRec {
  QTimer* timer = nullptr;
};

// Keyed by window and id, so two windows can use the same id. The map owns the QTimer objects
// through plain pointers: whoever erases an entry must delete its timer first.
std::map<std::pair<Hwnd, int>, TimerRec>& timers() {
  static std::map<std::pair<Hwnd, int>, TimerRec> t;
  return t;
}

// Keeps drain_Now() from dispatching while Qt events are processed. Scopes may nest. The outermost
// one schedules a drain on leaving, because a drain that fired meanwhile has cleared its flag and
// dispatched nothing.
struct Suspend {
  Suspend() { ++qs().suspend; }
  ~Suspend() {
    if (--qs().suspend == 0 && !qs().queue.empty()) schedule_Drain();
  }
};

// Lets set_Timer() keep at most one tick per window and id in the queue, so a slow handler does
// not build up a backlog.
bool timer_Pending(Hwnd h, int id) {
  for (const Message& m : qs().queue)
    if (m.hwnd == h && m.msg == msg::Timer && m.wParam == static_cast<WParam>(id)) return true;
  return false;
}

void append(const Message& m) {
  Message copy = m;
  copy.time = clock_Ms();
  qs().queue.push_back(copy);
  // Without this, wait_ForMessage() would sleep on until its timeout although a message has come.
  if (qs().waitLoop) qs().waitLoop->exit(0);
  schedule_Drain();
}

bool quit_AtFront() { return !qs().queue.empty() && qs().queue.front().msg == msg::Quit; }

// Dispatches what is queued, in order. Stops at a Quit message, which ends
// the innermost running message loop (or stays queued).
void drain_Queue(std::size_t limit) {
  std::size_t done = 0;
  while (!qs().queue.empty() && done < limit) {
    if (quit_AtFront()) {
      // While suspended, or with no loop to end, the Quit stays at the front, where peek_Message()
      // and pump_Messages() can find it.
      if (!qs().runLoops.empty() && qs().suspend == 0) {
        const int code = qs().queue.front().wParam;
        // Taken out before the loop is ended, so that one Quit ends one loop and not the outer one
        // as well.
        qs().queue.pop_front();
        qs().runLoops.back()->exit(code);
      }
      return;
    }
    // Copied and removed before dispatching: the handler may post, purge or pump, and a reference
    // into the queue would not survive that.
    const Message m = qs().queue.front();
    qs().queue.pop_front();
    dispatch_Message(m);
    ++done;
  }
}

void drain_Now() {
  // Cleared first, so that what the handlers post below can schedule the next drain.
  qs().drainScheduled = false;
  if (qs().suspend > 0) return;
  drain_Queue(100000);
  // Painting comes after the queued messages, so that several invalidations of one window end in a
  // single Paint.
  if (qs().queue.empty() || quit_AtFront()) paint_Invalid(0);
  // Messages can remain because the limit was reached or painting posted some. A Quit is worth
  // another drain only while a loop runs; otherwise it would stay in front and the zero timer
  // would fire over and over.
  if (!qs().queue.empty() && !quit_AtFront()) schedule_Drain();
  else if (quit_AtFront() && !qs().runLoops.empty()) schedule_Drain();
}

// Moves the window being dragged by its caption to follow the mouse.
bool drag_Input(const Message& m) {
  QueueState& s = qs();
  WindowRec* w = win(s.dragWindow);
  // The window was destroyed during the drag: end it and let the message take its normal way.
  if (!w) {
    s.dragWindow = 0;
    return false;
  }
  const bool mouse = (m.msg >= msg::MouseFirst && m.msg <= msg::MouseLast) ||
                     m.msg == msg::NcMouseMove || m.msg == msg::NcLButtonUp ||
                     m.msg == msg::NcLButtonDown;
  if (!mouse) return false;
  const Point pt = m.pt;
  // With the mouse pressed at (100, 50) and the window then at (20, 10), a mouse now at (130, 45)
  // gives an offset of (30, -5) and places the window at (50, 5).
  const int dx = pt.x - s.dragStartMouse.x;
  const int dy = pt.y - s.dragStartMouse.y;
  const Hwnd h = s.dragWindow;
  const Rect r = w->outer;
  if (r.left != s.dragStartRect.left + dx || r.top != s.dragStartRect.top + dy)
    move_Window(h, s.dragStartRect.left + dx, s.dragStartRect.top + dy, r.width(), r.height(), true);
  const LParam at = make_LParam(pt.x, pt.y);
  const bool released = m.msg == msg::LButtonUp || m.msg == msg::NcLButtonUp;
  if (released) {
    // Cleared before the release is sent, so that the handler already finds the drag over and
    // messages it pumps are dispatched normally.
    s.dragWindow = 0;
    // The record is looked up again, since the window may have gone during the move above.
    if (WindowRec* d = win(h); d && d->frame && !is_Headless()) d->frame->releaseMouse();
    send_Message(h, msg::NcLButtonUp, ht::Caption, at);
  } else {
    send_Message(h, msg::NcMouseMove, ht::Caption, at);
  }
  return true;
}

// The client message a mouse message becomes for the capture holder; 0 for
// anything else.
MsgId captured_Msg(MsgId m) {
  // Client mouse messages keep their id; the non-client ones below are turned into their client
  // counterparts.
  if (m >= msg::MouseFirst && m <= msg::MouseLast) return m;
  switch (m) {
    case msg::NcMouseMove: return msg::MouseMove;
    case msg::NcLButtonDown: return msg::LButtonDown;
    case msg::NcLButtonUp: return msg::LButtonUp;
    default: return 0;
  }
}

// Takes the mouse position in screen coordinates. The frame grabs the real mouse, so that moves
// and the release still arrive when the pointer leaves it.
void start_Drag(Hwnd h, Point screen) {
  WindowRec* w = win(h);
  if (!w) return;
  QueueState& s = qs();
  s.dragWindow = h;
  s.dragStartMouse = screen;
  s.dragStartRect = w->outer;
  if (w->frame && !is_Headless()) w->frame->grabMouse();
}

// Returns 1 only if the background was filled. Without a class brush, or with a null brush, it
// returns 0, which begin_Paint() passes on as "still to be erased".
Result erase_Background(Hwnd h, Dc dc) {
  WindowRec* w = win(h);
  if (!w || !w->cls || !w->cls->background) return 0;
  bool isNull = false;
  brush_Color(w->cls->background, &isNull);
  if (isNull) return 0;
  fill_Rect(dc, Rect{0, 0, w->client.w, w->client.h}, w->cls->background);
  return 1;
}

}  // namespace

void schedule_Drain() {
  QueueState& s = qs();
  // Without an application object there is no event loop to fire the timer; messages then stay
  // queued until someone peeks or pumps.
  if (s.drainScheduled || !QCoreApplication::instance()) return;
  s.drainScheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] { drain_Now(); });
}

void queue_Input(const Message& m) {
  Message copy = m;
  // A point of (0, 0) counts as not given and is replaced by the last known cursor position.
  if (copy.pt == Point{}) copy.pt = qs().cursor;
  append(copy);
}

// Drops the queued messages and the timers of a window, so that none of them reaches its handle
// later. Deleting a QTimer also stops it and breaks its connection.
void purge_Window(Hwnd h) {
  std::erase_if(qs().queue, [h](const Message& m) { return m.hwnd == h; });
  auto& t = timers();
  for (auto it = t.begin(); it != t.end();) {
    if (it->first.first == h) {
      delete it->second.timer;
      it = t.erase(it);
    } else {
      ++it;
    }
  }
}

// Clears the references to a window without sending KillFocus or any other message.
void forget_Window(Hwnd h) {
  QueueState& s = qs();
  if (s.capture == h) s.capture = 0;
  if (s.focus == h) s.focus = 0;
  if (s.dragWindow == h) s.dragWindow = 0;
}

bool drag_Active() { return qs().dragWindow != 0; }

// Records a focus change that has already happened on the Qt side: unlike set_Focus() it does not
// move the Qt focus, and it posts the two messages instead of sending them, so no handler runs
// inside this call.
void focus_FromDesktop(Hwnd h) {
  QueueState& s = qs();
  const Hwnd old = s.focus;
  if (old == h || !win(h)) return;
  s.focus = h;
  if (win(old)) post_Message(old, msg::KillFocus, h, 0);
  post_Message(h, msg::SetFocus, old, 0);
}

Point last_CursorPos() { return qs().cursor; }
void note_CursorPos(Point p) { qs().cursor = p; }
void set_KeyState(WParam vk, bool down) {
  if (vk < 256) qs().keys[vk] = down;
}

void paint_Invalid(Hwnd root) {
  // The handles are collected first, because Paint handlers can create or destroy windows while
  // the windows are being walked.
  std::vector<Hwnd> order;
  for_EachWindowPreOrder([&](WindowRec& w) {
    if (!w.invalid.isEmpty() && ancestors_Visible(w)) order.push_back(w.self);
  });
  for (Hwnd h : order) {
    if (root) {
      // Only the window and its descendants.
      Hwnd cur = h;
      // Climbs the parents until root or the end is reached. A top-level window ends the climb, so
      // it does not count as a descendant of its parent.
      while (cur && cur != root) {
        WindowRec* w = win(cur);
        cur = w && !w->topLevel ? w->parent : 0;
      }
      if (cur != root) continue;
    }
    // Checks again, so a window destroyed or painted since the list was made is passed over.
    update_Window(h);
  }
}

void timers_Shutdown() {
  for (auto& [key, t] : timers()) delete t.timer;
  timers().clear();
}

// Leaves the loop pointers and the suspend count alone, since they belong to calls that may still
// be running; a drain already scheduled just finds an empty queue.
void reset_Messages() {
  QueueState& s = qs();
  s.queue.clear();
  s.capture = 0;
  s.focus = 0;
  s.dragWindow = 0;
  s.keys.fill(false);
  timers_Shutdown();
}

}  // namespace detail

using namespace detail;

// ---- messages ----------------------------------------------------------

Result send_Message(Hwnd h, MsgId m, WParam w, LParam l) {
  // Calls the class procedure directly, past the queue, the caption drag and the capture. An
  // unknown window or one without a procedure gives 0.
  WindowRec* rec = win(h);
  if (!rec || !rec->cls || !rec->cls->proc) return 0;
  return rec->cls->proc(h, m, w, l);
}

bool post_Message(Hwnd h, MsgId m, WParam w, LParam l) {
  if (h && !win(h)) return false;
  // The time of 0 is a placeholder that append() overwrites.
  Message msg{h, m, w, l, 0, qs().cursor};
  append(msg);
  return true;
}

void post_Quit(int code) {
  // The exit code travels in wParam. The Quit queues behind what was posted earlier, so a drain
  // dispatches that first.
  Message m{0, msg::Quit, static_cast<WParam>(code), 0, 0, qs().cursor};
  append(m);
}

Result def_WindowProc(Hwnd h, MsgId m, WParam w, LParam l) {
  WindowRec* rec = win(h);
  if (!rec) return 0;
  switch (m) {
    case msg::Close:
      destroy_Window(h);
      return 0;
    case msg::EraseBkgnd:
      return erase_Background(h, static_cast<Dc>(w));
    case msg::Paint: {
      // Beginning and ending the paint validates the area even though nothing is drawn; otherwise
      // the window would stay invalid and be sent Paint again at the next drain.
      const Dc dc = begin_Paint(h);
      end_Paint(h, dc);
      return 0;
    }
    case msg::NcLButtonDown:
      // A window taken by its caption comes to the top of its siblings, so
      // it stays in sight while it is dragged over them.
      if (w == ht::Caption && !rec->topLevel) {
        raise_Window(h);
        // For this message lParam holds the screen position, x in the low half and y in the high
        // half.
        start_Drag(h, Point{lo_Int(l), hi_Int(l)});
      }
      return 0;
    case msg::SetText: {
      const char* text = reinterpret_cast<const char*>(l);
      rec->title = text ? text : "";
      if (rec->frame) {
        if (rec->topLevel) rec->frame->setWindowTitle(QString::fromStdString(rec->title));
        rec->frame->update();
      }
      control_SetText(*rec);
      return 1;
    }
    case msg::GetText: {
      char* buf = reinterpret_cast<char*>(l);
      if (!buf || w == 0) return 0;
      // wParam is the buffer size with room for the terminator. A title of 8 characters and a size
      // of 5 copy min(8, 4) = 4 characters, put the zero at index 4 and return 4.
      const std::size_t n = std::min<std::size_t>(rec->title.size(), w - 1u);
      std::memcpy(buf, rec->title.data(), n);
      buf[n] = '\0';
      return static_cast<Result>(n);
    }
    default:
      return 0;
  }
}

bool peek_Message(Message& out, Hwnd h, MsgId lo, MsgId hi, bool remove) {
  {
    // Qt events may post messages here, but a drain firing meanwhile must not dispatch them before
    // the caller has seen them.
    Suspend hold;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  auto& q = qs().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    const bool any = lo == 0 && hi == 0;
    const bool quit = it->msg == msg::Quit;
    // A Quit matches whatever window is asked for, but the id range below still applies to it. A
    // range of 0 to 0 lets every id through.
    if (!quit && h && it->hwnd != h) continue;
    if (!any && !(it->msg >= lo && it->msg <= hi)) continue;
    out = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

Result dispatch_Message(const Message& m) {
  if (m.msg == msg::Quit) return 0;
  // A caption drag takes mouse messages ahead of the capture and of the window they were addressed
  // to.
  if (qs().dragWindow && drag_Input(m)) return 0;
  const Hwnd cap = qs().capture;
  if (cap && m.hwnd != cap && win(cap)) {
    // Mouse input queued before the capture was taken goes to the holder.
    const MsgId client = captured_Msg(m.msg);
    if (client) {
      // The queued lParam refers to another window, so the position is worked out afresh from the
      // screen point, and wParam becomes the key state stored with the message.
      const Point at = screen_ToClient(cap, m.pt);
      return send_Message(cap, client, m.keys, make_LParam(at.x, at.y));
    }
  }
  return send_Message(m.hwnd, m.msg, m.wParam, m.lParam);
}

int run_MessageLoop() {
  QEventLoop loop;
  qs().runLoops.push_back(&loop);
  // Messages posted before the loop existed, a Quit among them, need a drain that runs inside it.
  schedule_Drain();
  // Returns when drain_Queue() meets a Quit and passes its code to this loop.
  const int code = loop.exec();
  std::erase(qs().runLoops, &loop);
  return code;
}

bool pump_Messages() {
  {
    Suspend hold;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // What handlers post while we pump is dispatched too, within reason.
  for (int round = 0; round < 8; ++round) {
    // Bounds a round even if handlers keep posting: with 5 messages queued, at most 10005 are
    // dispatched before painting gets its turn.
    const std::size_t limit = qs().queue.size() + 10000;
    drain_Queue(limit);
    if (quit_AtFront()) return false;
    paint_Invalid(0);
    // Painting may have posted or invalidated something; another round follows only if messages
    // are queued.
    if (qs().queue.empty()) break;
  }
  return !quit_AtFront();
}

void wait_ForMessage(std::uint32_t timeoutMs) {
  if (!qs().queue.empty()) return;
  // With the fake clock no real time passes: the clock jumps ahead by the full timeout.
  if (fake_Clock()) {
    advance_FakeClock(timeoutMs);
    return;
  }
  if (!QCoreApplication::instance()) {
    sleep_Ms(timeoutMs);
    return;
  }
  // Messages that arrive end the wait but are left in the queue for the caller to fetch.
  Suspend hold;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
  // QTimer takes a signed int, so a timeout of 0xFFFFFFFF is cut to 0x7FFFFFFF ms, a little under
  // 25 days.
  timeout.start(static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF)));
  // Waits can nest, so the outer loop is put back afterwards for append() to wake.
  QEventLoop* outer = qs().waitLoop;
  qs().waitLoop = &loop;
  loop.exec();
  qs().waitLoop = outer;
}

bool quit_Posted() {
  for (const Message& m : qs().queue)
    if (m.msg == msg::Quit) return true;
  return false;
}

void clear_Queue() {
  qs().queue.clear();
  timers_Shutdown();
}

// ---- timers, capture, focus --------------------------------------------

namespace {
bool& timers_Held() {
  static bool held = false;
  return held;
}
}  // namespace

// Read by set_Timer() alone: timers already started go on ticking.
void hold_Timers(bool held) { timers_Held() = held; }

bool set_Timer(Hwnd h, int id, std::uint32_t periodMs) {
  if (!win(h) || !QCoreApplication::instance()) return false;
  auto& t = timers();
  auto key = std::make_pair(h, id);
  TimerRec& rec = t[key];
  // Setting an existing timer again keeps the object and its connection, and restarts it with the
  // new period.
  if (!rec.timer) {
    rec.timer = new QTimer();
    rec.timer->setTimerType(Qt::PreciseTimer);
    // Captures the handle and id by value and looks the window up at each tick, so it depends on
    // neither the record nor the map entry.
    QObject::connect(rec.timer, &QTimer::timeout, [h, id] {
      if (!win(h) || timer_Pending(h, id)) return;
      Message m{h, msg::Timer, static_cast<WParam>(id), 0, 0, qs().cursor};
      append(m);
    });
  }
  if (timers_Held()) {
    // The entry stays in the map without ticking, so the caller sees success and kill_Timer()
    // still finds it.
    rec.timer->stop();
    return true;
  }
  // A period of 0 would make Qt fire on every pass of the event loop, so it is raised to 1 ms.
  rec.timer->start(static_cast<int>(std::max<std::uint32_t>(periodMs, 1)));
  return true;
}

bool kill_Timer(Hwnd h, int id) {
  auto& t = timers();
  auto it = t.find(std::make_pair(h, id));
  if (it == t.end()) return false;
  delete it->second.timer;
  t.erase(it);
  // A tick already queued goes too, so that the handler is not called for a timer it has just
  // killed.
  std::erase_if(qs().queue, [h, id](const Message& m) {
    return m.hwnd == h && m.msg == msg::Timer && m.wParam == static_cast<WParam>(id);
  });
  return true;
}

// Returns the previous holder, also when h is unknown and nothing changes. No message tells the
// old holder.
Hwnd set_Capture(Hwnd h) {
  const Hwnd old = qs().capture;
  WindowRec* w = win(h);
  if (!w) return old;
  qs().capture = h;
  if (!is_Headless() && w->clientWidget) w->clientWidget->grabMouse();
  return old;
}

void release_Capture() {
  WindowRec* w = win(qs().capture);
  qs().capture = 0;
  if (w && w->clientWidget && !is_Headless()) w->clientWidget->releaseMouse();
}

Hwnd get_Capture() { return qs().capture; }

Hwnd set_Focus(Hwnd h) {
  QueueState& s = qs();
  const Hwnd old = s.focus;
  if (h && !win(h)) return old;
  if (old == h) return old;
  // Set before any message is sent, so that handlers asking get_Focus() see the new window.
  s.focus = h;
  if (win(old)) send_Message(old, msg::KillFocus, h, 0);
  // The KillFocus handler may have moved the focus elsewhere; its choice stands, and h gets no
  // SetFocus.
  if (s.focus != h) return old;
  if (WindowRec* w = win(h)) {
    send_Message(h, msg::SetFocus, old, 0);
    // The SetFocus handler may have destroyed the window, so its record is fetched again.
    w = win(h);
    if (w && !is_Headless()) {
      QWidget* target = input_Widget(*w);
      if (target) target->setFocus(Qt::OtherFocusReason);
    }
  }
  return old;
}

Hwnd get_Focus() { return qs().focus; }

void set_CursorPos(Point screen) {
  qs().cursor = screen;
  if (is_Headless()) return;
  // Our desktop coordinates follow the windows' recorded places.
  for (Hwnd t : top_Windows()) {
    WindowRec* w = win(t);
    if (!w || !w->frame || !w->visible) continue;
    // The first visible top window serves as reference. For a screen point of (500, 300) and a
    // client origin of (450, 280), the pointer goes to (50, 20) within that frame.
    const QPoint o = client_ScreenOrigin(*w);
    QCursor::setPos(w->frame->mapToGlobal(QPoint(screen.x - o.x(), screen.y - o.y())));
    return;
  }
}

Point get_CursorPos() {
  if (is_Headless()) return qs().cursor;
  // The inverse of set_CursorPos: the real pointer in our coordinates.
  for (Hwnd t : top_Windows()) {
    WindowRec* w = win(t);
    if (!w || !w->frame || !w->visible) continue;
    const QPoint local = w->frame->mapFromGlobal(QCursor::pos());
    const QPoint o = client_ScreenOrigin(*w);
    return Point{local.x() + o.x(), local.y() + o.y()};
  }
  return qs().cursor;
}

bool is_KeyDown(WParam vk) { return vk < 256 && qs().keys[vk]; }

// ---- painting ----------------------------------------------------------

void invalidate_Rect(Hwnd h, const Rect* r, bool erase) {
  WindowRec* w = win(h);
  if (!w) return;
  const QRect all(0, 0, w->client.w, w->client.h);
  const QRect area = r ? QRect(r->left, r->top, r->width(), r->height()).intersected(all) : all;
  // An area wholly outside the client area changes nothing and schedules no drain.
  if (area.isEmpty()) return;
  w->invalid += area;
  if (erase) w->erase = true;
  schedule_Drain();
  // A window that does not clip its children paints under them, so they are
  // invalidated with it, as far as the area reaches them.
  // Invalidating sends no message, so the list stays as it is: walked in
  // place, without a copy for every window moved or sized.
  if (w->style & ws::ClipChildren) return;
  for (std::size_t i = 0; i < w->children.size(); ++i) {
    const Hwnd c = w->children[i];
    const WindowRec* cw = win(c);
    if (!cw || cw->topLevel || !cw->visible) continue;
    // The child's client area in the parent's client coordinates.
    const QRect client(cw->outer.left + cw->clientOffset.x(), cw->outer.top + cw->clientOffset.y(), cw->client.w,
                       cw->client.h);
    // A child client area at (10, 20) of 100 by 50, hit by an area of 40 by 40 at (0, 0), overlaps
    // in 30 by 20 at (10, 20), which becomes (0, 0) in the child's own coordinates.
    const QRect hit = area.intersected(client).translated(-client.topLeft());
    if (hit.isEmpty()) continue;
    // The right and bottom edges of a Rect are exclusive, whereas QRect::right() is left + width -
    // 1; hence the sums.
    const Rect part{hit.left(), hit.top(), hit.left() + hit.width(), hit.top() + hit.height()};
    invalidate_Rect(c, &part, erase);
  }
}

void validate_Rect(Hwnd h, const Rect* r) {
  WindowRec* w = win(h);
  if (!w) return;
  if (!r) {
    w->invalid = QRegion();
    w->erase = false;
    return;
  }
  w->invalid -= QRegion(r->left, r->top, r->width(), r->height());
  // The erase flag covers the whole invalid region, so it is dropped only when nothing of that
  // region is left.
  if (w->invalid.isEmpty()) w->erase = false;
}

void update_Window(Hwnd h) {
  WindowRec* w = win(h);
  if (!w || w->invalid.isEmpty()) return;
  // Sent directly, ahead of anything queued. The handler has to validate the area, normally
  // through begin_Paint().
  send_Message(h, msg::Paint, 0, 0);
}

Dc begin_Paint(Hwnd h, PaintInfo* info) {
  WindowRec* w = win(h);
  if (!w) return 0;
  // The area is validated now, so that what is invalidated while painting
  // gets a Paint message of its own.
  const QRegion area = w->invalid;
  const bool erase = w->erase;
  w->invalid = QRegion();
  w->erase = false;
  const Dc dc = make_WindowDc(h, &area);
  bool erased = false;
  // A nonzero answer means that the handler has painted the background.
  if (erase) erased = send_Message(h, msg::EraseBkgnd, dc, 0) != 0;
  if (info) {
    const QRect b = area.boundingRect();
    info->area = Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    // True tells the painter that the background still has to be erased.
    info->erase = erase && !erased;
  }
  return dc;
}

void end_Paint(Hwnd h, Dc dc) {
  // The context is freed even if the window was destroyed while painting.
  delete_Dc(dc);
  if (WindowRec* w = win(h)) sync_Screen(*w);
}

Dc get_Dc(Hwnd h) {
  if (!win(h)) return 0;
  // No area is passed and the invalid region stays as it is, so drawing through this context does
  // not replace a Paint.
  return make_WindowDc(h, nullptr);
}

void release_Dc(Hwnd h, Dc dc) {
  delete_Dc(dc);
  if (WindowRec* w = win(h)) sync_Screen(*w);
}

}  // namespace plat
