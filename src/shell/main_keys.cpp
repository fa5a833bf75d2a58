// Keys, characters and Alt keys of the main window.
#include <algorithm>
#include <cctype>
#include <string>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/module_store.h"
#include "engine/control_modules.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "shell/bounce.h"
#include "shell/main_window.h"
#include "widgets/selection.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

constexpr int kPaletteZone = 100;  // the cursor is over the palette this close to the frame's left edge
constexpr int kPaletteTopInFrame = 17;

bool running() { return moduleStore != nullptr; }

// Moves the current module's window by an arrow key; the module window's
// move handling then moves the rest of the selection with it.
void arrow_Move(plat::WParam key) {
  const int slot = current_Module();
  if (!running() || slot < 0 || slot >= kSlots || module(slot).t < 0) return;
  const ModuleRecord& r = module(slot);
  const int left = key == plat::vk::Left ? r.x0 - 5 : key == plat::vk::Right ? r.x0 + 3 : r.x0 - 1;
  const int top = key == plat::vk::Up ? r.y0 - 4 : key == plat::vk::Down ? r.y0 + 4 : r.y0;
  plat::move_Window(r.wids[0], left, top, r.x1 - r.x0, r.y1 - r.y0, false);
  arrowMoved = true;
  if (selFlash != 0) selFlash = kSelFlashTicks;
}

// Typing a letter over the palette scrolls it to the next type of that
// initial below the line under the cursor.
void palette_TypeAhead(plat::WParam ch) {
  if (hWndPalette == 0 || hWndMain == 0) return;
  const plat::Point cursor = plat::get_CursorPos();
  const plat::Rect frame = plat::get_WindowRect(hWndMain);
  if (cursor.x - frame.left >= kPaletteZone) return;
  const int count = plat::list_Count(hWndPalette);
  if (count <= 0) return;
  const int itemH = std::max(1, plat::list_ItemHeight(hWndPalette));
  const int start = plat::list_TopIndex(hWndPalette) + (cursor.y - frame.top - kPaletteTopInFrame) / itemH;
  const int wanted = std::toupper(ch & 0xFF);
  int found = -1;
  for (int k = 1; k <= count && found < 0; ++k) {
    const int index = ((start + k) % count + count) % count;
    const std::string text = plat::list_Text(hWndPalette, index);
    if (!text.empty() && std::toupper(static_cast<unsigned char>(text[0])) == wanted) found = index;
  }
  if (found >= 0) {
    if (found == lastTypedIndex) found = 0;
    plat::list_SetTopIndex(hWndPalette, found);
  }
  lastTypedIndex = static_cast<std::int16_t>(found);
}

void reload() {
  const std::string name(netName.data());
  read_Network(name.c_str());
  repaint_Workspace();
}

void save_AtOnce() {
  const std::string name(netName.data());
  // A failed write leaves the changed mark: nothing was saved.
  if (write_Network(name.c_str()) == 0) setNetTitle();
}

void toggle_Trace() {
  showError(debugTrace ? "debug OFF" : "debug ON");
  debugTrace = !debugTrace;
}

}  // namespace

void on_KeyDown(plat::WParam key, plat::LParam) {
  switch (key) {
    case plat::vk::Left:
    case plat::vk::Up:
    case plat::vk::Right:
    case plat::vk::Down:
      arrow_Move(key);
      break;
    case plat::vk::Control:
      ctrlDown = true;
      break;
    default:
      break;
  }
}

void on_SysKeyDown(plat::WParam key) {
  switch (key) {
    case 'D': toggle_Trace(); break;
    case 'C': post_Command(cmd::Duplicate); break;
    case 'G': post_Command(cmd::Group); break;
    case 'O': post_Command(cmd::Open); break;
    case 'R':
      if (running()) reload();
      break;
    case 'S': post_Command(cmd::Save); break;
    case 'U':
      if (running() && undo_Last() == 1) repaint_Workspace();
      break;
    case 'Y':
      if (running() && undo_Redo() == 1) repaint_Workspace();
      break;
    case 'W':
      if (running()) bounce_Start();
      break;
    default: break;
  }
  repaint_Logo();
}

void on_Char(plat::WParam ch) {
  palette_TypeAhead(ch);
  if (!running()) return;
  switch (ch) {
    case 27:
      if (escapeMode == 0) {
        shutdown_Main();
        plat::post_Message(hWndMain, plat::msg::Close, 0, 0);
      }
      break;
    case 8: post_Command(cmd::Delete); break;
    case ' ':
      fire_Network();
      repaint_Workspace();
      break;
    case 'C': post_Command(cmd::Duplicate); break;
    case 'G': post_Command(cmd::Group); break;
    case 'O': post_Command(cmd::Open); break;
    case 'R': reload(); break;
    case 'S': save_AtOnce(); break;
    default: break;
  }
}

}  // namespace tes
