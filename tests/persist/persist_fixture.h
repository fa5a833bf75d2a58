// Shared fixture of the network file and journal tests: the global blocks,
// the widget classes, a home folder with choice files, stand-ins for the
// main window, the workspace and the module window, and a record of every
// status line and box.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "persist/key_value_file.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "support/workspace_fixture.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace persisttest {

// A network file without its time line.
inline std::string without_Time(const std::string& text) {
  // The search text starts with a line feed, so only a line that begins with $Time: matches, and
  // never the very first line of the text.
  const std::size_t a = text.find("\n$Time: ");
  if (a == std::string::npos) return text;
  const std::size_t b = text.find('\n', a + 1);
  // The line feed before the time line is kept and the one ending it is dropped, so the
  // neighbouring lines stay separate.
  return text.substr(0, a + 1) + text.substr(b + 1);
}

// One "key : value" line as the writer pads it.
inline std::string key(std::string_view k, std::string_view v) {
  // Keys are cut or padded to exactly 19 characters, which puts the colon in the same column on
  // each line.
  std::string line(k.substr(0, 19));
  line.resize(19, ' ');
  return line + ":" + std::string(v) + "\n";
}

// Being inline, this is one list for all test sources that include the header. SetUp empties it,
// so it holds only the lines of the current test.
inline std::vector<std::string> statusLines;

// Messages of other kinds are dropped here; boxes are looked up through box_Texts instead.
inline void observe_Message(std::string_view kind, std::string_view text) {
  if (kind == "status") statusLines.emplace_back(text);
}

// The module window's handling of a widget's change report: the value goes
// into the record and the change into the journal.
inline plat::Result module_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  // The low word of l is the widget and the high word the kind of report. Codes below 2 fall
  // through to the plain return for commands.
  if (m == plat::msg::Command && w == tes::kWidgetId && plat::hi_Word(l) >= 2) {
    const int slot = plat::get_WindowWord(h, 0);
    const auto widget = static_cast<plat::Hwnd>(plat::lo_Word(l));
    // The slot comes from a window word and indexes the module store, so it is checked before use.
    if (slot < 0 || slot >= tes::kSlots) return 0;
    tes::ModuleRecord& rec = tes::module(slot);
    // wids 3 to 12 belong to wvals 0 to 9, hence the k - 3 below.
    for (int k = 3; k < 13; ++k) {
      if (rec.wids[k] != widget) continue;
      const char letter = tes::widget_Letter(widget);
      // Only these three letters have a spin value to store. Other widgets still mark the module
      // pending and are entered in the journal.
      if (letter == 'C' || letter == 'k' || letter == 'M') rec.wvals[k - 3] = tes::spin_Value(widget);
      rec.status = tes::StatusPending;
      tes::undo_Record("CChange", widget, letter);
    }
    return 0;
  }
  if (m == plat::msg::Command) return 0;
  return plat::def_WindowProc(h, m, w, l);
}

inline plat::Result plain_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  return plat::def_WindowProc(h, m, w, l);
}

// At most 255 characters are copied over a zeroed buffer, so the text is always terminated, and
// leftovers of a longer earlier name are gone.
inline void copy_To(std::array<char, 256>& out, const std::string& text) {
  out.fill('\0');
  std::memcpy(out.data(), text.data(), std::min(text.size(), out.size() - 1));
}

class PersistTest : public ::testing::Test {
 protected:
  // The global blocks outlive a suite, so they are created only if no earlier suite in the same
  // process has done so. The window classes are guarded in the same way.
  static void SetUpTestSuite() {
    if (tes::moduleStore == nullptr) {
      ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    }
    tes::register_WidgetClasses();
    if (!plat::is_ClassRegistered("ModWin")) plat::register_Class({"ModWin", module_Proc, 2, 0, 0});
    if (!plat::is_ClassRegistered("TestFrame")) plat::register_Class({"TestFrame", plain_Proc, 0, 0, 0});
  }

  // The home folder and its choice files are in place before windows and modules exist. The
  // network is cleared before the journal starts, so each test begins with an empty network and a
  // fresh journal.
  void SetUp() override {
    home = std::make_unique<testsupport::TempDir>();
    for (const char* name : {"gen_midi.asc", "keyinton.asc", "liveconz.asc", "drumset.asc", "controlz.asc",
                             "beatvalz.asc"}) {
      testsupport::write_File(home->file(name), "$ choices\nFirst\nSecond\nThird\n");
    }
    testsupport::set_HomeDir(home->path());
    tes::hWndMain = plat::create_Window("TestFrame", "main", plat::ws::OverlappedWindow, 0, 0, 608, 427, 0, 0);
    tes::hWndDog = plat::create_Window("TestFrame", "dog", plat::ws::Child | plat::ws::Visible, 120, 0, 480, 400,
                                       tes::hWndMain, 0);
    tes::clientW = 600;
    tes::clientH = 400;
    tes::selCount = 0;
    tes::fireRequest = 0;
    tes::fireState.contFire = 0;
    tes::autoColor = 1;
    tes::playing = 0;
    clear_Network();
    tes::undo_Init();
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    statusLines.clear();
    // The observer is set last, so messages sent during the setup do not end up in statusLines.
    tes::set_MessageObserver(observe_Message);
  }

  // An open file is closed and the journal files are deleted while the home folder still exists;
  // the folder itself goes last. The observer is detached before the windows are destroyed.
  void TearDown() override {
    tes::kv_Close();
    clear_Network();
    tes::undo_DeleteFiles();
    tes::set_MessageObserver(nullptr);
    plat::destroy_Window(tes::hWndMain);
    tes::hWndMain = 0;
    tes::hWndDog = 0;
    plat::clear_Queue();
    copy_To(tes::netName, "");
    home.reset();
  }

  static void clear_Network() {
    testsupport::destroy_AllModules();
    tes::reset_ModuleLifecycle();
  }

  // A type of -1 marks a free slot, so the comparison adds 1 for each slot in use.
  static int module_Count() {
    int n = 0;
    for (int s = 0; s < tes::kSlots; ++s) n += tes::module(s).t != -1;
    return n;
  }

  // Texts of the boxes shown so far.
  static std::vector<std::string> box_Texts() {
    std::vector<std::string> texts;
    for (const plat::ShownDialog& d : plat::shown_Dialogs()) {
      if (d.kind == "box") texts.push_back(d.text);
    }
    return texts;
  }

  // Module at a bottom edge, as the file would place it.
  static int make_Module(int type, int x, int bottom) {
    // A negative slot means creation failed and is passed on to the caller, who must check it.
    const int slot = tes::create_Module(x, 50, type, 1);
    if (slot < 0) return slot;
    tes::ModuleRecord& m = tes::module(slot);
    // Both edges move by the same amount, which keeps the height: with y1 at 90 and a wanted
    // bottom of 200, each moves by 110. Only the record changes here, not the window.
    const int shift = bottom - m.y1;
    m.y0 = static_cast<std::int16_t>(m.y0 + shift);
    m.y1 = static_cast<std::int16_t>(m.y1 + shift);
    return slot;
  }

  static void set_Values(int slot, std::array<std::int32_t, 10> values) { tes::apply_Values(slot, values); }

  // Held by pointer so that TearDown can remove the folder at a chosen moment, before the fixture
  // itself is destroyed.
  std::unique_ptr<testsupport::TempDir> home;
};

}  // namespace persisttest
