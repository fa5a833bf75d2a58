// A workspace with the window classes, the global blocks and an empty
// store, rebuilt for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/shell_state.h"
#include "widgets/widget_classes.h"
#include "widgets/workspace_state.h"

namespace coretest {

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

// Messages shown so far, newest last.
inline std::string last_Box() {
  const auto& shown = plat::shown_Dialogs();
  return shown.empty() ? std::string() : shown.back().text;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tes::register_WidgetClasses();
    ensure_Class("DogWin", 0);
    ensure_Class("ModWin", 8);
    tes::hWndMain = plat::create_Window("DogWin", "main", plat::ws::Overlapped, 0, 0, 900, 700, 0, 0);
    tes::hWndDog = plat::create_Window("DogWin", "work", plat::ws::Child | plat::ws::Visible, 120, 0, 760, 660,
                                       tes::hWndMain, 0);
    tes::clientW = 880;
    tes::clientH = 1000;
    tes::paletteW = 120;
    tes::playing = 0;
    tes::selCount = 0;
    tes::selFlash = 0;
    set_HomeDir(plat::data_Dir());
    ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    tes::reset_ModuleLifecycle();
    tes::cancel_Pending();
    plat::clear_ShownDialogs();
  }

  void TearDown() override {
    tes::playing = 0;
    for (int slot = 0; slot < tes::kSlots; ++slot) tes::destroy_Module(slot);
    tes::free_GlobalBlocks();
    tes::reset_ModuleLifecycle();
    tes::cancel_Pending();
    plat::destroy_AllWindows();
    plat::clear_Queue();
    tes::hWndMain = tes::hWndDog = 0;
    plat::clear_ShownDialogs();
  }

  static tes::ModuleRecord& rec(int slot) { return tes::module(slot); }
};

}  // namespace coretest
