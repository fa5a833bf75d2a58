/*
 * Runs the workspace window: DOGWINPROC turns its messages into painting, scrolling, port clicks
 * and delayed module creation. Port clicks arrive as Command messages and pass through
 * port_Command to the connection code. Scroll messages move the contents and keep scrollX or
 * scrollY in step with the scroll bar. Some requests wait in shared variables: set_PendingCreate
 * leaves a type for the next mouse move, and logoPaintOnly narrows one paint to the back view. The
 * window classes must be registered before such windows are created.
 */
#include "widgets/workspace.h"

#include <algorithm>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/random.h"
#include "media/sound_cues.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/back_view.h"
#include "widgets/module_window.h"
#include "widgets/selection.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_common.h"

namespace tes {

bool ctrlDown = false;
bool moveByScroll = false;
std::int16_t scrollX = 0;
std::int16_t scrollY = 0;
bool thumbTracking = false;
bool captionPressed = false;
std::int16_t flipModule = 0;
std::int16_t flipTicks = 0;
std::int16_t flipSide = 0;
plat::Rect flipRect{};
std::int16_t pendingCreateType = 0;
std::string pendingCreateFile;
std::array<std::int16_t, 3> bgColor{};
bool logoPaintOnly = false;

namespace {

constexpr int kScrollLimit = 2000;
constexpr int kPageStep = 100;
constexpr int kBands = 32;
// A link's repaint area reaches this far beyond both port anchors.
constexpr int kLinkMargin = 12;

// Also true when an earlier registration cannot be removed, for instance because its windows still
// exist; that registration then stays in force.
bool register_One(std::string_view name, plat::WndProc proc, int bytes, plat::Stock background) {
  // A class left by someone else (a stand-in without windows) makes way.
  if (plat::is_ClassRegistered(name) && !plat::unregister_Class(name)) return true;
  plat::WindowClass cls;
  cls.name = name;
  cls.proc = proc;
  cls.windowBytes = bytes;
  cls.background = plat::stock_Object(background);
  cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
  return plat::register_Class(cls);
}

// Scales each random number to 0..256, so half of kRandomMax gives 128.
void roll_Colours() {
  seed_FromTime();
  for (std::int16_t& c : bgColor)
    c = static_cast<std::int16_t>(next_Random() / static_cast<double>(kRandomMax) * 256.0);
}

void paint_Workspace(plat::Hwnd h) {
  plat::PaintInfo info;
  const plat::Dc dc = plat::begin_Paint(h, &info);
  if (!logoPaintOnly) {
    // New colours are rolled only when the area to repaint touches the left edge; smaller repaints
    // further right keep the current gradient and blend in.
    if (autoColor == 1 && info.area.left == 0) roll_Colours();
    // Skipped during a thumb drag; scroll asks for a full repaint when the box is released.
    if (!thumbTracking) paint_Background(dc, clientW + 20, clientH + 20);
    const ChosenObject pen(dc, plat::stock_Object(plat::Stock::WhitePen));
    const ChosenObject brush(dc, plat::stock_Object(plat::Stock::WhiteBrush));
    draw_Connections(dc);
  }
  draw_BackView(dc);
  plat::end_Paint(h, dc);
  // The flag holds for one paint only. Left set, it would keep the background and connections from
  // being drawn.
  logoPaintOnly = false;
}

// After a click that made or removed a connection: the area around both
// ends in the main window, then the whole workspace.
void repaint_Link() {
  // lastLink holds the input end's slot and port, then the output end's. Adding paletteW turns
  // workspace x into main window x: anchors at 100 and 300 give paletteW + 88 to paletteW + 312.
  const plat::Point dst = port_Anchor(lastLink[0], lastLink[1], 'i');
  const plat::Point src = port_Anchor(lastLink[2], lastLink[3], 'o');
  if (hWndMain != 0) {
    const plat::Rect r{std::min(dst.x, src.x) + paletteW - kLinkMargin, std::min(dst.y, src.y) - kLinkMargin,
                       std::max(dst.x, src.x) + paletteW + kLinkMargin, std::max(dst.y, src.y) + kLinkMargin};
    plat::invalidate_Rect(hWndMain, &r, false);
  }
  if (hWndDog != 0) plat::invalidate_Rect(hWndDog, nullptr, true);
}

// The sign of code gives the direction and its size the port, counted from 1: -1 is input 0, 3 is
// output 2. Code 0 names no port.
void port_Command(int slot, int code) {
  // The slot range is tested before module(slot) is read; a negative t also rejects the click.
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots || module(slot).t < 0 || code == 0) return;
  markModified();
  int result = 0;
  if (code < 0 && pendingConnection.state != 1) {
    const int port = -code - 1;
    result = click_InputPort(slot, port);
    // Result 5 only marks the port; result 2 leads to the link repaint below.
    if (result == 5) {
      mark_Port(slot, port, 'i');
      result = 0;
    }
    make_Pending(module(slot));
  } else if (code > 0 && pendingConnection.state != 2) {
    const int port = code - 1;
    result = click_OutputPort(slot, port);
    if (result == 5) {
      mark_Port(slot, port, 'o');
      result = 0;
    }
  }
  if (hWndMain != 0 && plat::is_Window(hWndMain)) plat::set_Focus(hWndMain);
  if (result == 2) repaint_Link();
}

// The step of a scroll message: positive moves the contents right or down.
int scroll_Step(plat::WParam code, int offset, int thumb) {
  switch (code) {
    case plat::sb::LineUp: return 1;
    case plat::sb::LineDown: return -1;
    case plat::sb::PageUp: return kPageStep;
    case plat::sb::PageDown: return -kPageStep;
    case plat::sb::ThumbPosition:
    // With offset 50 and the thumb at 80 the step is -30; scroll subtracts it, so the offset ends
    // at 80, where the thumb is.
    case plat::sb::ThumbTrack: return offset - thumb;
    default: return 0;
  }
}

void scroll(plat::Hwnd h, bool vertical, plat::WParam code, int thumb) {
  std::int16_t& offset = vertical ? scrollY : scrollX;
  // This repaint is requested before the zero-step return, because the last track message may
  // already have brought the offset to the thumb.
  if (code == plat::sb::ThumbPosition) {
    thumbTracking = false;
    plat::invalidate_Rect(h, nullptr, true);
  } else if (code == plat::sb::ThumbTrack) {
    thumbTracking = true;
  }
  // At offset 1950 a PageDown asks for -100; the clamp allows -50 at the lowest, and the offset
  // stops at 2000.
  int step = scroll_Step(code, offset, thumb);
  // The offset stays within the scroll bar's range, so that module
  // positions cannot run out of their 16 bits however long one scrolls.
  step = std::clamp(step, offset - kScrollLimit, offset + kScrollLimit);
  if (step == 0) return;
  // Set only while the module windows report the moves this scroll makes.
  moveByScroll = true;
  plat::scroll_Window(h, vertical ? 0 : step, vertical ? step : 0);
  moveByScroll = false;
  // The offset runs against the contents: moving them left or up raises it.
  offset = static_cast<std::int16_t>(offset - step);
  plat::scroll_SetPos(h, vertical ? plat::Bar::Vertical : plat::Bar::Horizontal, offset, true);
  // Paints at once, so the contents follow the box during the drag.
  if (thumbTracking) plat::update_Window(h);
  if (code == plat::sb::PageUp || code == plat::sb::PageDown) plat::invalidate_Rect(h, nullptr, true);
}

// Takes the request and clears it before create_Module, so a mouse move handled during creation
// cannot make a second module. If no slot is available the request is dropped, not retried.
void create_Pending(int x, int y) {
  const int type = pendingCreateType;
  const std::string file = pendingCreateFile;
  pendingCreateType = 0;
  pendingCreateFile.clear();
  const int slot = create_Module(x - 20, y - 40, type, 0);
  if (slot < 0) return;
  playCue(cueCreate);
  set_WidgetText(module(slot).wids[3], file);
}

}  // namespace

bool register_WorkspaceClasses() {
  // Both calls run before the results are combined, so ModWin is registered even if DogWin fails.
  const bool dog = register_One("DogWin", DOGWINPROC, 0, plat::Stock::BlackBrush);
  const bool mod = register_One("ModWin", MODWINPROC, kModWinBytes, plat::Stock::WhiteBrush);
  return dog && mod;
}

void reset_WorkspaceState() {
  ctrlDown = moveByScroll = thumbTracking = captionPressed = logoPaintOnly = false;
  scrollX = scrollY = 0;
  flipModule = flipTicks = flipSide = 0;
  flipRect = {};
  pendingCreateType = 0;
  pendingCreateFile.clear();
  bgColor = {};
  // Entries of selList stay, but is_Selected reads none of them once the count is 0.
  selCount = 0;
  selFlash = 0;
  autoColor = 1;
  drop_HeldMoves();
}

// A second request before the next mouse move replaces the first; type 0 means no request.
void set_PendingCreate(int type, std::string_view fileName) {
  pendingCreateType = static_cast<std::int16_t>(type);
  pendingCreateFile.assign(fileName);
}

void paint_Background(plat::Dc dc, int width, int height) {
  // The extra pixel makes bands cover the height despite rounding. At height 640 a band is 21
  // high: band 0 fills 0 to 22, band 1 fills 21 to 43, and band 31 would start at 651, so it is
  // skipped.
  const double bandHeight = height / static_cast<double>(kBands) + 1.0;
  double top = 0.0;
  for (int i = 0; i < kBands; ++i) {
    // An end colour of 200 gives 100 at band 16. Even an end of 256 reaches only 248 at band 31.
    auto level = [i](int end) { return static_cast<int>(i * end / static_cast<double>(kBands)) % 256; };
    const plat::Handle brush =
        plat::create_SolidBrush(plat::rgb(level(bgColor[0]), level(bgColor[1]), level(bgColor[2])));
    const int y0 = static_cast<int>(top);
    const int y1 = std::min(height, static_cast<int>(top + bandHeight + 1.0));
    if (y1 > y0) plat::fill_Rect(dc, plat::Rect{0, y0, width, y1}, brush);
    plat::delete_Object(brush);
    top += bandHeight;
  }
}

plat::Result DOGWINPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  traceMessage("Dp", m, w, l);
  switch (m) {
    case plat::msg::Create:
      scrollX = scrollY = 0;
      thumbTracking = false;
      break;
    case plat::msg::Size:
      for (plat::Bar bar : {plat::Bar::Horizontal, plat::Bar::Vertical}) {
        plat::scroll_SetRange(h, bar, -kScrollLimit, kScrollLimit, true);
        plat::scroll_SetPos(h, bar, 0, true);
      }
      return 0;
    case plat::msg::Paint:
      paint_Workspace(h);
      return 0;
    case plat::msg::MouseMove:
      if (pendingCreateType != 0) create_Pending(plat::lo_Int(l), plat::hi_Int(l));
      return 0;
    case plat::msg::NcMouseMove:
      return 0;
    case plat::msg::LButtonDown:
      shorten_BackView();
      if (cancel_Pending()) plat::invalidate_Rect(h, nullptr, true);
      return 0;
    case plat::msg::RButtonDown:
      if (hWndMain != 0)
        plat::post_Message(hWndMain, plat::msg::Command, kPortCommandId, plat::make_LParam(kFireCommand, kFireCommand));
      return 0;
    case plat::msg::Command:
      // The low half of l is the slot; the high half is read as signed, since input ports have
      // negative codes.
      if (w == kPortCommandId) port_Command(plat::lo_Word(l), plat::hi_Int(l));
      return 0;
    case plat::msg::HScroll:
    case plat::msg::VScroll:
      scroll(h, m == plat::msg::VScroll, w, plat::lo_Int(l));
      return 0;
    default: break;
  }
  return plat::def_WindowProc(h, m, w, l);
}

}  // namespace tes
