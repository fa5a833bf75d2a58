// Reaches up, as the system's editing is built: every connection made or
// removed is a step of the undo journal (persist/undo_journal.h).
#include "core/connections.h"

#include <algorithm>

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "persist/undo_journal.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace tes {

// The first half of a connection made by two clicks: state 0 is none, 1 an input waiting for an
// output, 2 an output waiting for an input. The side not yet chosen has slot -1. Both click
// functions share it, and draw_Connections marks its anchor.
PendingConnection pendingConnection;
// Destination slot and port, then source slot and port, of the link last made or removed.
std::array<std::int16_t, 4> lastLink{};

namespace {

bool is_Module(int slot) { return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0; }
bool is_Input(int slot, int port) { return is_Module(slot) && port >= 0 && port < module(slot).ipNum; }
bool is_Output(int slot, int port) { return is_Module(slot) && port >= 0 && port < module(slot).opNum; }

// A 0 in ipW means no input icons; the 0 handle is then passed to show_PortFace.
plat::Hwnd input_Icon(const ModuleRecord& m, int port) { return m.ipW > 0 ? m.wids[m.ipW + port] : 0; }
plat::Hwnd output_Icon(const ModuleRecord& m, int port) { return m.opW > 0 ? m.wids[m.opW + port] : 0; }

void set_LastLink(int dstSlot, int dstPort, int srcSlot, int srcPort) {
  lastLink = {static_cast<std::int16_t>(dstSlot), static_cast<std::int16_t>(dstPort), static_cast<std::int16_t>(srcSlot),
              static_cast<std::int16_t>(srcPort)};
}

void clear_Pending() { pendingConnection = PendingConnection{}; }

// A colour pen selected for one drawing job, put back afterwards.
class ScopedPen {
 public:
  ScopedPen(plat::Dc dc, int width, plat::Color color)
      : dc_(dc), pen_(plat::create_Pen(plat::PenStyle::Solid, width, color)), old_(plat::select_Object(dc, pen_)) {}
  ~ScopedPen() {
    // The old pen goes back first, so that the context never holds a deleted one.
    plat::select_Object(dc_, old_);
    plat::delete_Object(pen_);
  }
  // A copy would restore and delete the same pen twice.
  ScopedPen(const ScopedPen&) = delete;
  ScopedPen& operator=(const ScopedPen&) = delete;

 private:
  plat::Dc dc_;
  // Must stay declared before old_, whose initializer selects this pen.
  plat::Handle pen_;
  plat::Handle old_;
};

// Outline only, whatever brush the caller had selected.
void outline(plat::Dc dc, int left, int top, int right, int bottom) {
  const plat::Handle old = plat::select_Object(dc, plat::stock_Object(plat::Stock::NullBrush));
  plat::rectangle(dc, left, top, right, bottom);
  plat::select_Object(dc, old);
}

}  // namespace

// Checks everything before the first write, so a refusal (-1) leaves both ends untouched. An
// output's list holds its count at [0] and the links from [1] on: {1, A} becomes {2, A, new}. An
// input holds a single link or kNoLink.
int connect_Port(int srcSlot, int srcPort, int dstSlot, int dstPort) {
  // Beyond the classic refusals (six destinations, negative slots), ports
  // that do not exist and inputs already fed are refused too, so the two
  // sides of every connection always agree.
  if (!is_Output(srcSlot, srcPort) || !is_Input(dstSlot, dstPort)) return -1;
  ModuleRecord& src = module(srcSlot);
  ModuleRecord& dst = module(dstSlot);
  auto& list = src.opP[srcPort];
  if (list[0] >= kMaxDestinations || list[0] < 0) return -1;
  if (dst.ipP[dstPort] != kNoLink) return -1;
  ++list[0];
  list[list[0]] = make_Link(dstSlot, dstPort);
  dst.ipP[dstPort] = make_Link(srcSlot, srcPort);
  note_WiringChanged();
  show_PortFace(output_Icon(src, srcPort), false, true);
  show_PortFace(input_Icon(dst, dstPort), true, true);
  undo_Record("ConnectPort", dstSlot, dstPort);
  set_LastLink(dstSlot, dstPort, srcSlot, srcPort);
  return 0;
}

// Starts from the input, because its one link word names the source; the word is read before it is
// cleared. An input that is already free changes nothing and records no undo step.
void disconnect_Port(int dstSlot, int dstPort) {
  if (!is_Input(dstSlot, dstPort)) return;
  ModuleRecord& dst = module(dstSlot);
  const std::int16_t word = dst.ipP[dstPort];
  if (word == kNoLink) return;
  const int srcSlot = link_Slot(word);
  const int srcPort = link_Port(word);
  show_PortFace(input_Icon(dst, dstPort), true, false);
  dst.ipP[dstPort] = kNoLink;
  note_WiringChanged();
  if (is_Output(srcSlot, srcPort)) {
    ModuleRecord& src = module(srcSlot);
    auto& list = src.opP[srcPort];
    const std::int16_t wanted = make_Link(dstSlot, dstPort);
    const int count = std::min<int>(list[0], kMaxDestinations);
    for (int k = 1; k <= count; ++k) {
      if (list[k] != wanted) continue;
      // Closes the gap: {3, A, B, C} without A becomes {2, B, C}. What remains behind the count is
      // never read.
      for (int j = k; j < kMaxDestinations; ++j) list[j] = list[j + 1];
      --list[0];
      break;
    }
    // An output may feed several inputs, so its icon changes only when the last link is gone.
    if (list[0] <= 0) show_PortFace(output_Icon(src, srcPort), false, false);
  }
  undo_Record("DisconnectPort", srcSlot, srcPort, dstSlot, dstPort);
  set_LastLink(dstSlot, dstPort, srcSlot, srcPort);
}

// Returns 5 when the click starts a connection, 2 after a disconnect or an attempt to connect, 0
// otherwise. With nothing pending, a click on a connected input removes its link; a second click
// ends the pending state whatever the outcome.
int click_InputPort(int slot, int port) {
  if (!is_Input(slot, port)) {
    clear_Pending();
    return 0;
  }
  const bool unconnected = module(slot).ipP[port] == kNoLink;
  PendingConnection& p = pendingConnection;
  if (p.state == 0) {
    if (!unconnected) {
      disconnect_Port(slot, port);
      return 2;
    }
    p = PendingConnection{1, slot, port, -1, 0, port_Anchor(slot, port, 'i'), 0};
    return 5;
  }
  int result = 0;
  // A module feeding itself is ruled out here, not in connect_Port.
  if (slot != p.inSlot && slot != p.outSlot && unconnected) {
    // From a pending input outSlot is -1 and the connection is refused.
    connect_Port(p.outSlot, p.outPort, slot, port);
    result = 2;
  }
  clear_Pending();
  return result;
}

int click_OutputPort(int slot, int port) {
  if (!is_Output(slot, port)) {
    clear_Pending();
    return 0;
  }
  PendingConnection& p = pendingConnection;
  if (p.state == 0) {
    p = PendingConnection{2, -1, 0, slot, port, port_Anchor(slot, port, 'o'), 1};
    return 5;
  }
  int result = 0;
  // Only a waiting input can be completed; a second output click just cancels. The input is tested
  // again because it may have changed since the first click.
  if (p.state == 1 && slot != p.inSlot && slot != p.outSlot && is_Input(p.inSlot, p.inPort) &&
      module(p.inSlot).ipP[p.inPort] == kNoLink) {
    connect_Port(slot, port, p.inSlot, p.inPort);
    result = 2;
  }
  clear_Pending();
  return result;
}

bool cancel_Pending() {
  const bool was = pendingConnection.state != 0;
  clear_Pending();
  return was;
}

plat::Point port_Anchor(int slot, int port, char side) {
  if (moduleStore == nullptr || slot < 0 || slot >= kSlots) return {};
  const ModuleRecord& m = module(slot);
  const bool output = side == 'o' || side == 'O';
  const int x = output ? m.x1 + 7 : m.x0 - 7;
  const int n = output ? m.opNum : m.ipNum;
  // The halving is an arithmetic shift of the 16-bit sum.
  const int mid = static_cast<std::int16_t>(m.y0 + m.y1) >> 1;
  // Centres the ports on the module, 18 pixels apart: with mid 150 and three ports they lie at
  // 132, 150 and 168.
  return {x, mid + 18 * port - 9 * n + 9};
}

void draw_Connections(plat::Dc dc) {
  if (moduleStore == nullptr) return;
  const PendingConnection& p = pendingConnection;
  if (p.anchor.x != 0) {
    const plat::Color color = p.side == 1 ? plat::rgb(255, 0, 255) : plat::rgb(255, 255, 255);
    ScopedPen pen(dc, 1, color);
    const plat::Handle brush = plat::create_SolidBrush(color);
    const plat::Handle oldBrush = plat::select_Object(dc, brush);
    plat::rectangle(dc, p.anchor.x - 16, p.anchor.y - 14, p.anchor.x + 16, p.anchor.y + 14);
    plat::select_Object(dc, oldBrush);
    plat::delete_Object(brush);
  }
  // Lines 2 pixels wide; the caller's pen (1 pixel) comes back afterwards.
  const plat::Handle blue = plat::create_Pen(plat::PenStyle::Solid, 2, plat::rgb(0, 0, 255));
  const plat::Handle cyan = plat::create_Pen(plat::PenStyle::Solid, 2, plat::rgb(0, 255, 255));
  const plat::Handle oldPen = plat::select_Object(dc, blue);
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    if (m.t < 0) continue;
    // Walks the outputs only, so that a link is not drawn again from its input.
    for (int i = 0; i < kMaxPorts; ++i) {
      const int count = std::min<int>(m.opP[i][0], kMaxDestinations);
      for (int k = 1; k <= count; ++k) {
        const int d = link_Slot(m.opP[i][k]);
        if (!is_Module(d)) continue;
        const plat::Point a = port_Anchor(s, i, 'o');
        const plat::Point b = port_Anchor(d, link_Port(m.opP[i][k]), 'i');
        if (is_Selected(s) || is_Selected(d)) {
          plat::select_Object(dc, cyan);
          outline(dc, a.x - 9, a.y - 9, a.x + 9, a.y + 10);
          outline(dc, b.x - 9, b.y - 9, b.x + 9, b.y + 10);
        } else {
          plat::select_Object(dc, blue);
        }
        plat::move_To(dc, a.x, a.y);
        plat::line_To(dc, b.x, b.y);
      }
    }
  }
  // Either pen may be selected by now; both can be deleted only after the caller's is back.
  plat::select_Object(dc, oldPen);
  plat::delete_Object(blue);
  plat::delete_Object(cyan);
}

void mark_Port(int slot, int port, char side) {
  if (hWndMain == 0) return;
  const plat::Point a = port_Anchor(slot, port, side);
  const plat::Dc dc = plat::get_Dc(hWndMain);
  if (dc == 0) return;
  {
    // The inner block ends the pen's life before release_Dc, since its destructor still uses the
    // context. Coordinates here are the main window's, hence the shift by paletteW.
    ScopedPen yellow(dc, 2, plat::rgb(255, 255, 0));
    outline(dc, a.x + paletteW - 8, a.y - 8, a.x + paletteW + 8, a.y + 8);
  }
  plat::release_Dc(hWndMain, dc);
}

}  // namespace tes
