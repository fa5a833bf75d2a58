// Windows of registered classes, window words, messages, timers, capture,
// focus and painting.
//
// Every window has a class (a name and one procedure), a title, a style, a
// control id, a parent, and as many bytes of window words as its class asks
// for. Input from the desktop arrives as messages in one queue; a procedure
// answers each message or hands it to def_WindowProc.
//
// Each window keeps its own client picture: drawing through a context changes
// that picture, and the screen shows it. Invalid parts get a Paint message
// when the queue is empty (or at once with update_Window).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

// ---- classes -----------------------------------------------------------

struct WindowClass {
  std::string_view name;
  WndProc proc = nullptr;
  int windowBytes = 0;     // bytes of window words per window
  Handle background = 0;   // brush used by the default EraseBkgnd; 0 = none
  std::uint32_t style = 0; // cs:: flags
};

// False when the name is taken or the record is incomplete. Class names
// compare without regard to case.
bool register_Class(const WindowClass& cls);
bool is_ClassRegistered(std::string_view name);
// Removes a class that has no windows left (tests re-register freely).
bool unregister_Class(std::string_view name);

// Built-in classes of the system controls (see controls.h): "static",
// "edit", "listbox", "scrollbar", "button".

// ---- windows -----------------------------------------------------------

// Handed to the Create message as its lParam.
struct CreateInfo {
  LParam createParam = 0;
  Hwnd parent = 0;
  int id = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::uint32_t style = 0;
  std::string_view title;
  std::string_view className;
};

// Position and size are the outer rectangle, in the parent's client
// coordinates for a child and on the desktop otherwise.
//
// Frame metrics: a window with ws::Caption has a 1-pixel border and its
// client area starts 1 pixel right of and 20 pixels below its top-left
// corner; ws::Border alone gives a 1-pixel border. A top-level window given
// an outer size w x h gets a client area of (w - 8) x (h - 27), whatever
// frame the desktop draws. Scroll bars take 16 pixels of the client side.
//
// Sends Create, then Size and Move. Returns 0 when the class is unknown or
// the procedure refused the Create message.
Hwnd create_Window(std::string_view className, std::string_view title, std::uint32_t style,
                   int x, int y, int w, int h, Hwnd parent, int id, LParam createParam = 0);
// Sends Destroy to the window and then its children; their handles become
// invalid. False for a handle that is not a window.
bool destroy_Window(Hwnd h);
bool is_Window(Hwnd h);
// Destroys every window (test isolation and shutdown).
void destroy_AllWindows();

void move_Window(Hwnd h, int x, int y, int w, int h2, bool repaint);
void show_Window(Hwnd h, bool show);
bool is_Visible(Hwnd h);
void enable_Window(Hwnd h, bool enable);
void raise_Window(Hwnd h);  // to the top of its siblings
void set_WindowText(Hwnd h, std::string_view text);
std::string get_WindowText(Hwnd h);

Rect get_ClientRect(Hwnd h);         // (0, 0, client width, client height)
Size desktop_Size();                 // of the primary screen (headless: 800 x 800)
Rect get_WindowRect(Hwnd h);         // outer rectangle on the desktop
Rect window_RectInParent(Hwnd h);    // outer rectangle in the parent's client coordinates
Point client_ToScreen(Hwnd h, Point p);
Point screen_ToClient(Hwnd h, Point p);

Hwnd get_Parent(Hwnd h);
int get_ControlId(Hwnd h);
std::uint32_t get_Style(Hwnd h);
std::string get_ClassName(Hwnd h);
std::vector<Hwnd> child_Windows(Hwnd h);  // direct children, in creation order
std::vector<Hwnd> top_Windows();          // windows without a parent
Hwnd child_WithId(Hwnd parent, int id);

// Scrolls the client picture and moves every child by (dx, dy); each moved
// child gets its Move message. The uncovered strip is invalidated.
void scroll_Window(Hwnd h, int dx, int dy);

// ---- window words ------------------------------------------------------

// Offsets are in bytes. Reads and writes outside the class's window bytes do
// nothing and read 0.
std::int16_t get_WindowWord(Hwnd h, int offset);
std::int16_t set_WindowWord(Hwnd h, int offset, std::int16_t value);  // returns the old word
std::int32_t get_WindowLong(Hwnd h, int offset);
std::int32_t set_WindowLong(Hwnd h, int offset, std::int32_t value);
std::span<std::uint8_t> window_Bytes(Hwnd h);

// ---- messages ----------------------------------------------------------

struct Message {
  Hwnd hwnd = 0;
  MsgId msg = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;  // clock_Ms() when it was queued
  Point pt{};              // the cursor on the desktop when it was queued
  WParam keys = 0;         // mk:: flags of mouse input when it was queued
};

// Calls the window's procedure at once and returns its answer; 0 for a
// handle that is not a window.
Result send_Message(Hwnd h, MsgId m, WParam w, LParam l);
// Queues the message; it is dispatched later, in order with the input.
bool post_Message(Hwnd h, MsgId m, WParam w, LParam l);
// Queues a Quit message: run_MessageLoop returns its code.
void post_Quit(int code);
// What the system does with a message the procedure does not handle:
// Close destroys the window, EraseBkgnd fills the class background, Paint
// validates, a left press on a caption drags the window (reporting Move as
// it goes), SetText/GetText keep the title, the rest answers 0.
Result def_WindowProc(Hwnd h, MsgId m, WParam w, LParam l);

// Takes the desktop's pending input into the queue first, without waiting
// and without dispatching. Looks for the first message for window h (0 = any)
// whose number is within lo..hi (both 0 = any); copies it, removing it when
// asked. Quit messages match any window filter.
bool peek_Message(Message& out, Hwnd h, MsgId lo, MsgId hi, bool remove);
// Hands a message to its window's procedure (Quit does nothing here).
Result dispatch_Message(const Message& m);
// Dispatches messages until Quit; returns its code.
int run_MessageLoop();
// Dispatches everything that is pending now, then paints invalid windows.
// Returns false when a Quit message was met (it stays queued).
bool pump_Messages();
// Waits until a message is queued or the time has passed; dispatches nothing.
void wait_ForMessage(std::uint32_t timeoutMs);
bool quit_Posted();
// Drops every queued message and timer (test isolation).
void clear_Queue();

// ---- timers, capture, focus --------------------------------------------

// A Timer message with wParam = id every period; at most one is queued per
// window and id. Setting an existing id restarts it.
bool set_Timer(Hwnd h, int id, std::uint32_t periodMs);
bool kill_Timer(Hwnd h, int id);
// Tests drive time themselves: while timers are held, set_Timer records a
// timer without running it, so no Timer message comes by itself.
void hold_Timers(bool held);

// While a window holds the capture, all mouse messages go to it, in its
// client coordinates, even when the mouse is outside it.
Hwnd set_Capture(Hwnd h);  // returns the previous holder
void release_Capture();
Hwnd get_Capture();

Hwnd set_Focus(Hwnd h);  // returns the previous focus; sends KillFocus / SetFocus
Hwnd get_Focus();
void set_CursorPos(Point screen);
// Where the pointer is: on a display, wherever it went, over our windows or
// not; headless, where it was last put or seen.
Point get_CursorPos();
// Whether a key is held now (vk:: codes), as the input seen so far says.
bool is_KeyDown(WParam vk);

// ---- painting ----------------------------------------------------------

// r = nullptr: the whole client area. erase: the window gets EraseBkgnd
// before its Paint message.
void invalidate_Rect(Hwnd h, const Rect* r, bool erase);
void validate_Rect(Hwnd h, const Rect* r);
// Sends Paint at once when part of the window is invalid.
void update_Window(Hwnd h);

struct PaintInfo {
  Rect area;       // the invalid area being painted
  bool erase = false;
};
// Inside a Paint message: a context clipped to the invalid area (after the
// background was erased when asked); end_Paint validates the window.
Dc begin_Paint(Hwnd h, PaintInfo* info = nullptr);
void end_Paint(Hwnd h, Dc dc);
// A context on the window's client picture outside painting.
Dc get_Dc(Hwnd h);
void release_Dc(Hwnd h, Dc dc);

// ---- dropped files -----------------------------------------------------

// A window that accepts files gets DropFiles when files are dropped on it.
void accept_Files(Hwnd h, bool accept);
int drop_FileCount(WParam drop);
std::string drop_FileName(WParam drop, int index);
Point drop_Point(WParam drop);
void drop_Finish(WParam drop);

// ---- pictures of windows (tests, headless runs) ------------------------

// The client picture of the window with its children drawn on top,
// including frames, captions and scroll bars.
bool render_ToPng(Hwnd h, const std::string& path);
// One pixel of the window's own client picture (children not included).
Color window_Pixel(Hwnd h, int x, int y);

}  // namespace plat
