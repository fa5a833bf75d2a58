// Stores for the engine's tests: records set up by hand (no windows), as
// module creation leaves them, or real modules in a headless workspace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/shell_state.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/behaviour_dispatch.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "engine/random.h"
#include "engine/tables.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/workspace_fixture.h"
#include "widgets/widget_classes.h"

namespace enginetest {

using testsupport::ensure_Class;

// Both fixtures call this before and after a test, so a hook, shown dialog or script left by one
// test can't reach the next. A derived fixture that needs its own hook must set it after the base
// SetUp, as this clears it.
inline void reset_EngineState() {
  testsupport::reset_FireAndPlay();
  tes::set_UserModuleHook(nullptr);
  tes::build_Tables();
  plat::clear_ShownDialogs();
  plat::clear_Scripts();
}

// Only a dialog whose whole text equals the argument counts; a part of the text does not match.
inline int boxes_With(std::string_view text) {
  const auto& shown = plat::shown_Dialogs();
  return static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                        [&](const plat::ShownDialog& d) { return d.text == text; }));
}

// Returns a copy, so a result kept from one fire can be compared after the next has overwritten
// the block. A negative index, a bulk without a block and a negative size all give an empty
// vector.
inline std::vector<std::uint8_t> bulk_Elements(int bulk) {
  if (bulk < 0 || tes::bulkData[bulk] == nullptr) return {};
  const int n = std::max(tes::bulkSize[bulk], std::int16_t{0});
  return {tes::bulkData[bulk], tes::bulkData[bulk] + n};
}

// Hand-made records: the engine sees exactly what the test sets.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    tes::midiModuleCount = 0;
    tes::newNetworkCount = 0;
    reset_EngineState();
  }

  void TearDown() override {
    testsupport::free_AllBulks();
    tes::free_GlobalBlocks();
    reset_EngineState();
    testsupport::drop_Windows();
  }

  // A bulk counts as free while it has no block, whatever its size says; the lowest such index
  // wins, and -1 means none is left.
  static int free_Bulk() {
    for (int b = 0; b < tes::kBulks; ++b) {
      if (tes::bulkData[b] == nullptr) return b;
    }
    return -1;
  }

  // Overwrites the whole record, including its links and bulk numbers. Blocks held by an earlier
  // record in the slot stay taken, so placing there again draws further bulks.
  tes::ModuleRecord& place(int slot, int type, int inputs, int outputs, std::int16_t status = tes::StatusIdle) {
    tes::ModuleRecord& m = tes::module(slot);
    m = tes::ModuleRecord{};
    m.t = static_cast<std::int16_t>(type);
    m.status = status;
    m.bp.fill(-1);
    m.ipP.fill(0);  // creation leaves the unused entries 0
    for (auto& out : m.opP) out.fill(0);
    m.ipNum = static_cast<std::int16_t>(inputs);
    m.opNum = static_cast<std::int16_t>(outputs);
    // With 2 inputs and 1 output, ipW is 3, opW is 5 and lW is 6; a side without ports gets 0.
    m.ipW = static_cast<std::int16_t>(inputs > 0 ? 3 : 0);
    m.opW = static_cast<std::int16_t>(outputs > 0 ? 3 + inputs : 0);
    m.lW = static_cast<std::int16_t>(3 + inputs + outputs);
    for (int i = 0; i < inputs; ++i) m.ipP[i] = tes::kNoLink;
    for (int k = 0; k < outputs; ++k) {
      const int b = free_Bulk();
      tes::bulkData[b] = static_cast<std::uint8_t*>(tes::alloc_Block(tes::kCreationBulkBytes));
      tes::bulkSize[b] = 0;
      tes::note_BulkEdit();
      m.bp[k] = static_cast<std::int16_t>(b);
    }
    tes::note_WiringChanged();
    return m;
  }

  void link(int src, int srcPort, int dst, int dstPort) {
    auto& list = tes::module(src).opP[srcPort];
    // Entry 0 holds the count, so the first link raises it to 1 and lands in entry 1. The caller
    // keeps the count within kMaxDestinations.
    list[++list[0]] = tes::make_Link(dst, dstPort);
    tes::module(dst).ipP[dstPort] = tes::make_Link(src, srcPort);
    tes::note_WiringChanged();
  }

  void set_Output(int slot, int port, const std::vector<std::uint8_t>& data) {
    const int b = tes::module(slot).bp[port];
    // NewBulk leaves the size at 0, so the size is set after the copy.
    ASSERT_EQ(tes::NewBulk(b, static_cast<int>(data.size())), 0);
    if (!data.empty()) std::memcpy(tes::bulkData[b], data.data(), data.size());
    tes::bulkSize[b] = static_cast<std::int16_t>(data.size());
    tes::note_BulkEdit();
  }

  std::vector<std::uint8_t> output(int slot, int port) const { return bulk_Elements(tes::module(slot).bp[port]); }
  int out_Size(int slot, int port) const { return tes::bulkSize[tes::module(slot).bp[port]]; }
};


// Real modules made by create_Module in a headless main window and
// workspace.
class WorkspaceTest : public testsupport::StandInWorkspaceTest {
 protected:
  void SetUp() override {
    StandInWorkspaceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here.
    if (HasFatalFailure()) return;
    reset_EngineState();
  }

  void TearDown() override {
    StandInWorkspaceTest::TearDown();
    reset_EngineState();
  }
};

}  // namespace enginetest
