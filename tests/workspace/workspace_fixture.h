// The real workspace and module window classes in a stand-in main window,
// with the global blocks, an empty store and a fresh journal for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "midi/event_list.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "support/workspace_fixture.h"
#include "widgets/back_view.h"
#include "widgets/module_window.h"
#include "widgets/selection.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"
#include "widgets/workspace.h"

namespace wstest {

constexpr int TypeAutoColor = 0;
constexpr int TypeConstant = 5;  // one Cycle, one input, one output
constexpr int TypeFromMIDFile = 10;
constexpr int TypeImmunity = 13;  // 4 inputs, 4 outputs
constexpr int TypeMidiPatch = 18;  // two Cycles, no ports
constexpr int TypePercussion = 22;  // Cycle, BitPanel, KCycle, BitPanel, KCycle
constexpr int TypeRampWorld = 25;  // Bitmap first
constexpr int TypeSquare = 32;
constexpr int TypeToKey = 72;  // labelled controls and ports

// Commands the stand-in main window received: (id, low word, high word).
struct Command {
  int id, lo, hi;
  friend bool operator==(const Command&, const Command&) = default;
};
inline std::vector<Command> mainCommands;

inline plat::Result main_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::Command) {
    mainCommands.push_back({w, plat::lo_Word(l), plat::hi_Word(l)});
    return 0;
  }
  return plat::def_WindowProc(h, m, w, l);
}

// Journal entries recorded since the test started, oldest first.
inline std::vector<tes::UndoEntry> journal() {
  std::vector<tes::UndoEntry> out;
  for (int i = 0; i < tes::undoJournal.next; ++i) out.push_back(tes::undoJournal.entries[i]);
  return out;
}

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tes::register_WidgetClasses());
    ASSERT_TRUE(tes::register_WorkspaceClasses());
    if (!plat::is_ClassRegistered("WsTestMain")) {
      plat::WindowClass cls;
      cls.name = "WsTestMain";
      cls.proc = main_Proc;
      cls.background = plat::stock_Object(plat::Stock::BlackBrush);
      ASSERT_TRUE(plat::register_Class(cls));
    }
    tes::reset_WorkspaceState();
    tes::hWndMain = plat::create_Window("WsTestMain", "Tessarand", plat::ws::Overlapped | plat::ws::Visible, 0, 0,
                                        908, 727, 0, 0);
    tes::hWndDog = plat::create_Window("DogWin", "dogwin",
                                       plat::ws::Child | plat::ws::Visible | plat::ws::Border | plat::ws::HScroll |
                                           plat::ws::VScroll,
                                       120, 0, 740, 700, tes::hWndMain, 0);
    ASSERT_NE(tes::hWndDog, 0);
    tes::clientW = 900;
    tes::clientH = 1000;
    tes::paletteW = 120;
    tes::playing = 0;
    tes::debugTrace = false;
    testsupport::set_HomeDir(plat::data_Dir());
    testsupport::open_Store();
    if (HasFatalFailure()) return;
    tes::cancel_Pending();
    plat::clear_ShownDialogs();
    mainCommands.clear();
  }

  void TearDown() override {
    testsupport::close_Store();
    tes::cancel_Pending();
    tes::reset_WorkspaceState();
    tes::reset_WidgetState();
    plat::release_Capture();
    testsupport::drop_Windows();
    plat::clear_ShownDialogs();
    mainCommands.clear();
  }

  static void pump() { plat::pump_Messages(); }
  static tes::ModuleRecord& rec(int slot) { return tes::module(slot); }
  static plat::Hwnd window(int slot) { return tes::module(slot).wids[0]; }

  // A module whose window sits where the module window expects it: its
  // outer left edge 1 pixel left of x0 (creation puts it at x0).
  int make(int x, int y, int type) {
    const int slot = tes::create_Module(x, y, type, 1);
    EXPECT_GE(slot, 0);
    if (slot < 0) return slot;
    const tes::ModuleRecord& r = rec(slot);
    plat::move_Window(r.wids[0], r.x0 - 1, r.y0, r.x1 - r.x0, r.y1 - r.y0, false);
    return slot;
  }

  // A click on the caption, x pixels from the window's left edge. The
  // release goes to the workspace: the window may hide on the press.
  static void caption_Click(int slot, int x) {
    const plat::Rect r = plat::window_RectInParent(window(slot));
    plat::sim_NcMouseDown(window(slot), x, 8);
    pump();
    plat::sim_MouseUp(tes::hWndDog, r.left + x, r.top + 8);
    pump();
  }

  // Outer rectangles of the module window and its port buttons, in the
  // workspace's client coordinates.
  static std::vector<plat::Rect> places(int slot) {
    const tes::ModuleRecord& r = rec(slot);
    std::vector<plat::Rect> out{plat::window_RectInParent(r.wids[0])};
    const int first = r.ipW > 0 ? r.ipW : r.opW;
    for (int k = first; first > 0 && k < r.lW; ++k) out.push_back(plat::window_RectInParent(r.wids[k]));
    return out;
  }

  static std::vector<plat::Rect> shifted(std::vector<plat::Rect> rects, int dx, int dy) {
    for (plat::Rect& r : rects) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return rects;
  }

  static std::array<int, 4> corners(int slot) {
    const tes::ModuleRecord& r = rec(slot);
    return {r.x0, r.y0, r.x1, r.y1};
  }
  static std::array<int, 4> corners_Shifted(std::array<int, 4> c, int dx, int dy) {
    return {c[0] + dx, c[1] + dy, c[2] + dx, c[3] + dy};
  }
};

}  // namespace wstest
