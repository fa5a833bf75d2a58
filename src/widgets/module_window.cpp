/*
 * Window messages reach MODWINPROC, which turns moves, sizes and widget notices into changes of
 * the module's record. A move goes through group_Move, which shifts the record, its port windows
 * and, for a selected module, the other selected windows, and hands each shift to the journal.
 * Between a caption press and the button's release these shifts add up in `held`, and
 * flush_MoveJournal writes them. A widget notice is copied into the record first, because the live
 * MIDI calls that follow work on the module's stored state.
 */
#include "widgets/module_window.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "persist/undo_journal.h"
#include "platform/window.h"
#include "widgets/back_view.h"
#include "widgets/live_midi.h"
#include "widgets/selection.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

constexpr int kPortSize = 14;
// wids entries a widget notification is matched against.
constexpr int kLastWidgetEntry = 12;
constexpr int kFirstValueEntry = 3;

// Moving the other selected windows sends their own move messages; those
// arrive while this is set and change nothing.
bool inGroupMove = false;

// A caption drag reports many small moves; the journal gets one step per
// module for the whole drag, written when the drag ends.
struct HeldMove {
  plat::Hwnd window = 0;
  int dx = 0;
  int dy = 0;
};
struct HeldMoves {
  bool dragging = false;
  int count = 0;
  std::array<HeldMove, kMaxSelection + 1> moves{};
};
HeldMoves held;

// The journalled y figure carries the caption height on top: a move by (10, 5) is recorded as 10
// and 25.
void record_Move(plat::Hwnd window, int dx, int dy) {
  undo_Record("MoveModule", window, dx, dy + kCaptionAllowance);
}

// Outside a drag the move becomes an undo step at once. During a drag it is added to the window's
// entry, so steps of 3, 4 and -2 end as one step of 5. When the table is full, a further window's
// move is recorded directly and not lost.
void journal_Move(plat::Hwnd window, int dx, int dy) {
  if (!held.dragging) {
    record_Move(window, dx, dy);
    return;
  }
  for (int i = 0; i < held.count; ++i) {
    if (held.moves[i].window == window) {
      held.moves[i].dx += dx;
      held.moves[i].dy += dy;
      return;
    }
  }
  if (held.count < static_cast<int>(held.moves.size())) {
    held.moves[held.count++] = {window, dx, dy};
  } else {
    record_Move(window, dx, dy);
  }
}

// The range is tested before the record is read, and a negative t marks a slot that holds no
// module.
bool valid_Slot(int slot) {
  return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0;
}

std::int16_t shifted(std::int16_t v, int d) { return static_cast<std::int16_t>(v + d); }

void shift_Record(ModuleRecord& r, int dx, int dy) {
  r.x0 = shifted(r.x0, dx);
  r.y0 = shifted(r.y0, dy);
  r.x1 = shifted(r.x1, dx);
  r.y1 = shifted(r.y1, dy);
}

// The ports are windows of their own that do not travel with the module window, so each is moved
// by the same distance. They start at ipW, or at opW for a module without inputs; with neither
// there is nothing to move.
void move_Ports(const ModuleRecord& r, int dx, int dy) {
  const int first = r.ipW > 0 ? r.ipW : r.opW;
  if (first <= 0) return;
  for (int k = first; k < std::min<int>(r.lW, kWidEntries); ++k) {
    const plat::Hwnd port = r.wids[k];
    if (!plat::is_Window(port)) continue;
    const plat::Rect at = plat::window_RectInParent(port);
    plat::move_Window(port, at.left + dx, at.top + dy, kPortSize, kPortSize, false);
  }
}

// Module `slot` was moved by (ddx, ddy). A module moved while selected takes
// the whole selection along; one moved while not selected (by undo, or
// dragged while turned over) moves alone with its ports, so that its record
// always follows its window.
void group_Move(int slot, int ddx, int ddy) {
  if (inGroupMove || (ddx == 0 && ddy == 0)) return;
  inGroupMove = true;
  // During scrolling only the record follows. Nothing is journalled, and neither ports nor other
  // modules are moved from here.
  if (moveByScroll) {
    shift_Record(module(slot), ddx, ddy);
  } else {
    // The selection is copied before any window moves, so the loop works on a fixed list.
    std::array<std::int16_t, kMaxSelection> group{};
    int n = 0;
    if (is_Selected(slot) && !undoJournal.undoing) {
      n = selCount;
      std::copy_n(selList.begin(), n, group.begin());
    } else {
      group[n++] = static_cast<std::int16_t>(slot);
    }
    for (int i = 0; i < n; ++i) {
      const int s = group[i];
      if (!valid_Slot(s)) continue;
      ModuleRecord& r = module(s);
      const plat::Hwnd window = r.wids[0];
      const plat::Rect at = plat::window_RectInParent(window);
      journal_Move(window, ddx, ddy);
      shift_Record(r, ddx, ddy);
      // The window of `slot` has already moved, which is what brought the message; moving it again
      // would double the distance.
      if (s != slot && plat::is_Window(window))
        plat::move_Window(window, at.left + ddx, at.top + ddy, at.width(), at.height(), false);
      move_Ports(r, ddx, ddy);
    }
  }
  inGroupMove = false;
}

// An index outside the value slots is dropped, so a band or picture that needs several slots
// cannot write past the end of wvals.
void put_Value(ModuleRecord& r, int index, std::int32_t value) {
  if (index >= 0 && index < kValueSlots) r.wvals[index] = value;
}

// Copies the widget's value into the value slots from `index` on; false for
// widgets that carry no value.
void store_Value(ModuleRecord& r, int index, plat::Hwnd widget, char letter) {
  switch (letter) {
    case 'C':
    case 'k':
    case 'M': put_Value(r, index, spin_Value(widget)); break;
    case 'b': {
      const auto ends = band_Ends(widget);
      put_Value(r, index, ends[0]);
      put_Value(r, index + 1, ends[1]);
      break;
    }
    case 's': put_Value(r, index, switch_Bits(widget)); break;
    case 'q': {
      const auto values = bmp_Values(widget);
      for (int i = 0; i < 4; ++i) put_Value(r, index + i, values[i]);
      break;
    }
    default: break;
  }
}

// Bit 0 of `flags` asks for the focus to go back to the main window, and a value of 2 or more
// reports a change: 1 is focus only, 2 a change, 3 both.
void widget_Notice(int slot, plat::Hwnd widget, unsigned flags) {
  bool focusBack = (flags & 1) != 0;
  if (flags >= 2 && widget != 0) {
    markModified();
    ModuleRecord& r = module(slot);
    for (int k = 0; k <= kLastWidgetEntry; ++k) {
      if (r.wids[k] != widget) continue;
      const char letter = widget_Letter(widget);
      // Entry 3 belongs to value slot 0, so a widget in entry 7 is stored from slot 4 on.
      if (k >= kFirstValueEntry) store_Value(r, k - kFirstValueEntry, widget, letter);
      if (letter == 'e') focusBack = true;
      make_Pending(r);
      undo_Record("CChange", widget, prevValue[0], prevValue[1]);
      // This must follow store_Value, since motion_FromWidget reads the pointer from the record's
      // values and not from the picture.
      if (letter == 'q') motion_FromWidget(slot);
    }
  }
  if (focusBack && hWndMain != 0 && plat::is_Window(hWndMain)) plat::set_Focus(hWndMain);
  preview_FromWidget(slot, widget, flags);
}

void caption_Press(plat::Hwnd h, int slot, plat::WParam hit, plat::LParam l) {
  captionPressed = true;
  const plat::Rect outer = plat::get_WindowRect(h);
  // The press comes in screen coordinates, so the window's left edge is taken off. In a window 200
  // wide, x from 181 to 199 turns it over and anything else selects the module.
  const int x = plat::lo_Int(l) - outer.left;
  const int width = outer.width();
  if (width - kBackViewZone < x && x < width) start_BackView(slot);
  else select_Module(slot);
  if (hit == plat::ht::Caption) {
    // Moves still held from an earlier drag are written before the new one starts, so two drags
    // never merge into one step.
    flush_MoveJournal();
    held.dragging = true;
  }
}

}  // namespace

void flush_MoveJournal() {
  // `held` is emptied before anything is recorded, which also ends the drag state. A window
  // dragged away and back to its start adds up to zero and leaves no undo step.
  const HeldMoves moves = held;
  held = HeldMoves{};
  for (int i = 0; i < moves.count; ++i) {
    const HeldMove& m = moves.moves[i];
    if (m.dx != 0 || m.dy != 0) record_Move(m.window, m.dx, m.dy);
  }
}

void drop_HeldMoves() { held = HeldMoves{}; }

plat::Result MODWINPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m != plat::msg::Create) traceMessage("Rm", m, w, l);
  const int slot = static_cast<std::uint16_t>(plat::get_WindowWord(h, 0));
  // The slot number alone is not enough: the record must also name this window as its own, or the
  // message would change another module's record.
  const bool known = valid_Slot(slot) && module(slot).wids[0] == h;
  switch (m) {
    case plat::msg::Move: {
      if (creating || !known) break;
      markModified();
      cancel_Pending();
      const ModuleRecord& r = module(slot);
      // The message gives the client area's corner, while the record keeps the window's. With x0 =
      // 100 and y0 = 50, a message of (110, 75) is a move by 10 and 75 - 20 - 50 = 5.
      group_Move(slot, plat::lo_Int(l) - r.x0, plat::hi_Int(l) - kCaptionAllowance - r.y0);
      return 0;
    }
    case plat::msg::Size: {
      if (creating || !known) break;
      ModuleRecord& r = module(slot);
      r.x1 = static_cast<std::int16_t>(r.x0 + plat::lo_Int(l));
      r.y1 = static_cast<std::int16_t>(r.y0 + plat::hi_Int(l));
      return 0;
    }
    case plat::msg::NcLButtonDown:
      if (known) caption_Press(h, slot, w, l);
      // The press still goes on to the default procedure, which runs the caption drag.
      break;
    case plat::msg::NcLButtonUp:
      if (held.dragging) {
        flush_MoveJournal();
        // The selection outline drawn along the way is not left behind.
        if (hWndDog != 0) plat::invalidate_Rect(hWndDog, nullptr, true);
      }
      break;
    case plat::msg::NcMouseMove:
      // Only the first mouse move after a caption press repaints the main window, as the flag is
      // cleared here.
      if (captionPressed) {
        if (hWndMain != 0) plat::invalidate_Rect(hWndMain, nullptr, true);
        captionPressed = false;
      }
      return 0;
    case plat::msg::Command:
      if (w == kWidgetId && known) widget_Notice(slot, plat::lo_Word(l), plat::hi_Word(l));
      return 0;
    default: break;
  }
  return plat::def_WindowProc(h, m, w, l);
}

}  // namespace tes
