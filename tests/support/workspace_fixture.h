// Set-up shared by the tests that make real modules without the program's
// own main window: stand-in window classes, a main window and a workspace,
// the home folder, the global blocks, and resets of program-wide state.
//
// Header only: it calls into the system's libraries, which the test
// programs link but the support library does not.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "base/shell_state.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "persist/undo_journal.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"

namespace testsupport {

// A class with default handling and a black background, unless one of that
// name (the real one, say) is registered already.
inline void ensure_Class(std::string_view name, int windowBytes) {
  if (plat::is_ClassRegistered(name)) return;
  plat::WindowClass cls;
  cls.name = name;
  cls.proc = plat::def_WindowProc;
  cls.windowBytes = windowBytes;
  cls.background = plat::stock_Object(plat::Stock::BlackBrush);
  plat::register_Class(cls);
}

inline void set_HomeDir(const std::string& dir) {
  tes::homeDir.fill('\0');
  std::strncpy(tes::homeDir.data(), dir.c_str(), tes::homeDir.size() - 1);
}

// Firing and playback as before anything fired: nothing pending, an empty
// event list, the MIDI state as at start.
inline void reset_FireAndPlay() {
  tes::fireState = tes::FireState{};
  tes::midiState = tes::MidiState{};
  tes::playPending = tes::firePosted = tes::playing = tes::playLock = tes::fireRequest = 0;
  tes::eventListBytes = 0;
}

// The widget classes, stand-ins for the workspace and module window
// classes, and a 900 x 700 main window with a 760 x 660 workspace right of
// a 120-pixel palette; the network area is 880 x 1000.
inline void make_StandInWindows() {
  tes::register_WidgetClasses();
  ensure_Class("DogWin", 0);
  ensure_Class("ModWin", 8);
  tes::hWndMain = plat::create_Window("DogWin", "main", plat::ws::Overlapped, 0, 0, 900, 700, 0, 0);
  tes::hWndDog = plat::create_Window("DogWin", "work", plat::ws::Child | plat::ws::Visible, 120, 0, 760, 660,
                                     tes::hWndMain, 0);
  tes::clientW = 880;
  tes::clientH = 1000;
}

// Every module destroyed, with the journal off so that none of it is
// recorded.
inline void destroy_AllModules() {
  tes::undo_SetOff(true);
  for (int slot = 0; slot < tes::kSlots; ++slot) tes::destroy_Module(slot);
  tes::undo_SetOff(false);
}

// Bulks made by hand, outside any module, freed.
inline void free_AllBulks() {
  for (auto& block : tes::bulkData) {
    if (block != nullptr) tes::free_Block(block);
    block = nullptr;
  }
  tes::note_BulkEdit();
}

inline void drop_Windows() {
  plat::destroy_AllWindows();
  plat::clear_Queue();
  tes::hWndMain = tes::hWndDog = 0;
}

// The global blocks with an empty store; and back.
inline void open_Store() {
  ASSERT_EQ(tes::init_GlobalBlocks(), 0);
  tes::reset_ModuleLifecycle();
}
inline void close_Store() {
  tes::playing = 0;
  destroy_AllModules();
  tes::free_GlobalBlocks();
  tes::reset_ModuleLifecycle();
}

// Real modules made by create_Module in the stand-in windows, with the
// shipped data as home; everything taken down again after the test.
class StandInWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_StandInWindows();
    set_HomeDir(plat::data_Dir());
    open_Store();
  }
  void TearDown() override {
    close_Store();
    drop_Windows();
  }

  static tes::ModuleRecord& rec(int slot) { return tes::module(slot); }
};

}  // namespace testsupport
