// A workspace with the window classes, the global blocks and an empty
// store, rebuilt for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "support/workspace_fixture.h"

namespace coretest {

using testsupport::ensure_Class;
using testsupport::set_HomeDir;

// Messages shown so far, newest last.
inline std::string last_Box() {
  const auto& shown = plat::shown_Dialogs();
  return shown.empty() ? std::string() : shown.back().text;
}

class CoreTest : public testsupport::StandInWorkspaceTest {
 protected:
  void SetUp() override {
    StandInWorkspaceTest::SetUp();
    if (HasFatalFailure()) return;
    tes::paletteW = 120;
    tes::playing = 0;
    tes::selCount = 0;
    tes::selFlash = 0;
    tes::cancel_Pending();
    plat::clear_ShownDialogs();
  }

  void TearDown() override {
    StandInWorkspaceTest::TearDown();
    tes::cancel_Pending();
    plat::clear_ShownDialogs();
  }
};

}  // namespace coretest
