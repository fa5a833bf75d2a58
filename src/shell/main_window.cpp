/*
 * Creates the main window and answers its messages, handing start-up, commands, keys, timer ticks
 * and dropped files to their handlers while doing the layout and logo painting itself. run_Tessar
 * stores the command line first, because creating the window runs the start-up, which reads the
 * network's name from netFname. The variables defined here are shared with those handlers: the
 * timer steps logoFrame and invalidates logoRect, and paint_Logo then draws that frame.
 */
#include "shell/main_window.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/shell_state.h"
#include "midi/event_list.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/workspace.h"

namespace tes {

plat::Hwnd hWndPromo = 0;
std::array<plat::Hwnd, kIconSlots> iconWnd{};
std::int16_t logoFrame = 0;
// Start value for a client width of 450; layout_MainWindow replaces it at each Size message.
plat::Rect logoRect{450 - kLogoSide, 0, 450, kLogoSide};
bool arrowMoved = false;
std::int16_t lastTypedIndex = 0;
std::int16_t placeOffset = 0;
ShellBitmaps shellBitmaps;

namespace {

constexpr int kMainX = 100;
constexpr int kMainY = 100;
constexpr int kMainW = 450;
constexpr int kMainH = 300;
constexpr int kPaletteTop = 20;
constexpr int kIconStep = 42;
constexpr int kIconSize = 41;
constexpr int kIconColumn = 44;   // icons start this far left of the right edge
constexpr int kIconTop = 294;     // the first icon starts this far above the bottom
constexpr int kWorkspaceGap = 45; // between the workspace and the right edge
// Must match the row of kIcons whose number is 0, which gets no window.
constexpr int kEmptyIconSlot = 5;

}  // namespace

// An empty line leaves netFname empty, which startNetwork_Path takes as a request for the default
// network.
void set_CommandLine(std::string_view line) {
  const std::size_t n = std::min(line.size(), netFname.size() - 1);
  std::memcpy(netFname.data(), line.data(), n);
  netFname[n] = '\0';
}

bool register_MainClass() {
  register_WidgetClasses();
  if (plat::is_ClassRegistered(appName)) return true;
  plat::WindowClass cls;
  cls.name = appName;
  cls.proc = TESSARWNDPROC;
  cls.background = plat::stock_Object(plat::Stock::BlackBrush);
  cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
  return plat::register_Class(cls);
}

plat::Hwnd create_MainWindow() {
  if (!register_MainClass()) return 0;
  const plat::Hwnd h =
      plat::create_Window(appName, appName, plat::ws::OverlappedWindow, kMainX, kMainY, kMainW, kMainH, 0, 0);
  if (h == 0) return 0;
  plat::show_Window(h, true);
  plat::update_Window(h);
  return h;
}

int run_Tessar(std::string_view commandLine) {
  set_CommandLine(commandLine);
  if (create_MainWindow() == 0) return 1;
  return plat::run_MessageLoop();
}

// Only forgets the handles; it destroys no window and deletes no bitmap, so the shutdown has to
// come first.
void reset_MainWindowState() {
  hWndPromo = 0;
  iconWnd = {};
  logoFrame = 0;
  logoRect = plat::Rect{kMainW - kLogoSide, 0, kMainW, kLogoSide};
  arrowMoved = false;
  lastTypedIndex = 0;
  placeOffset = 0;
  shellBitmaps = ShellBitmaps{};
  set_GroupDialog(nullptr);
}

// Size messages can arrive before the child windows exist, so each handle is tested before its
// move. At w = 450 and paletteW = 120 the workspace is 285 wide and ends at 405, just short of the
// icons at 406.
void layout_MainWindow(int w, int h) {
  clientW = static_cast<std::int16_t>(w);
  clientH = static_cast<std::int16_t>(h);
  if (hWndPalette != 0) plat::move_Window(hWndPalette, 0, kPaletteTop, paletteW, h - 17, true);
  logoRect = plat::Rect{w - kLogoSide, 0, w, kLogoSide};
  if (hWndDog != 0) plat::move_Window(hWndDog, paletteW, 0, w - paletteW - kWorkspaceGap, h, true);
  int y = h - kIconTop;
  for (int slot = 0; slot < kIconSlots; ++slot) {
    if (iconWnd[slot] != 0) plat::move_Window(iconWnd[slot], w - kIconColumn, y, kIconSize, kIconSize, true);
    // The empty slot takes no room, so slot 6 sits right below slot 4. Seven icons of 42 fill the
    // 294 above the bottom edge: at h = 300 the first starts at 6 and the last at 258.
    if (slot != kEmptyIconSlot) y += kIconStep;
  }
}

void paint_Logo(plat::Dc dc) {
  // The MIDI strip while a playback runs; either stands in for the other.
  plat::Handle strip = playing != 0 ? shellBitmaps.midi : shellBitmaps.logo;
  if (strip == 0) strip = playing != 0 ? shellBitmaps.logo : shellBitmaps.midi;
  if (strip == 0) return;
  const plat::Dc mem = plat::create_MemoryDc(dc);
  const plat::Handle old = plat::select_Object(mem, strip);
  // The frames are stacked downwards in the strip, 40 pixels each, so frame 3 is read from y =
  // 120. The clamp keeps the source inside the eight frames.
  const int frame = std::clamp<int>(logoFrame, 0, kLogoFrames - 1);
  plat::bit_Blt(dc, clientW - kLogoSide, 0, kLogoSide, kLogoSide, mem, 0, kLogoSide * frame);
  // The old bitmap goes back in first, so that the strip is not left selected in a context that is
  // being deleted.
  plat::select_Object(mem, old);
  plat::delete_Dc(mem);
}

// Draws the logo at once, outside a paint message.
void repaint_Logo() {
  if (hWndMain == 0 || !plat::is_Window(hWndMain)) return;
  const plat::Dc dc = plat::get_Dc(hWndMain);
  paint_Logo(dc);
  plat::release_Dc(hWndMain, dc);
  logoPaintOnly = false;
}

namespace {

void paint_Main(plat::Hwnd h) {
  const plat::Dc dc = plat::begin_Paint(h);
  paint_Logo(dc);
  plat::end_Paint(h, dc);
  logoPaintOnly = false;
}

}  // namespace

plat::Result TESSARWNDPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  traceMessage("Rw", m, w, l);
  switch (m) {
    case plat::msg::Create:
      // A failed start-up also returns 0 here: run_Startup has then posted quit code 1, which the
      // message loop picks up.
      run_Startup(h);
      return 0;
    case plat::msg::Size:
      layout_MainWindow(plat::lo_Int(l), plat::hi_Int(l));
      return 0;
    case plat::msg::Paint:
      paint_Main(h);
      return 0;
    case plat::msg::Activate:
      // A nonzero w means the window is becoming active; losing activation needs no repaint.
      if (w != 0) repaint_Logo();
      return 0;
    case plat::msg::Close:
    case plat::msg::Destroy:
      // Close and Destroy can both arrive for one window, and Escape shuts down before it posts
      // Close; shutdown_Main returns at once on the later calls.
      shutdown_Main();
      plat::post_Quit(0);
      break;
    case plat::msg::Command:
      if (w == kQuitNowId) {
        shutdown_Main();
        plat::post_Quit(0);
        break;
      }
      on_Command(w, l);
      return 0;
    case plat::msg::KeyDown:
      on_KeyDown(w, l);
      break;
    case plat::msg::KeyUp:
    case plat::msg::SysKeyUp:
      ctrlDown = false;
      return 0;
    case plat::msg::SysKeyDown:
      on_SysKeyDown(w);
      return 0;
    case plat::msg::SysChar:
      // The Alt letter was already handled as SysKeyDown; answering here keeps the default
      // procedure from acting on it as well.
      return 0;
    case plat::msg::Char:
      on_Char(w);
      return 0;
    case plat::msg::Timer:
      if (w == kMainTimer) on_MainTimer();
      return 0;
    case plat::msg::DropFiles:
      on_DropFiles(w);
      return 0;
    default:
      break;
  }
  return plat::def_WindowProc(h, m, w, l);
}

}  // namespace tes
