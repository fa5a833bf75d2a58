// Set-up shared by the MIDI module and MIDI file tests: the global blocks,
// the offline MIDI device, hand-made module records fed by prepared bulks,
// and real modules with their windows in a headless workspace.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_locals.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/midi_event.h"
#include "support/workspace_fixture.h"
#include "widgets/widget_classes.h"

namespace midimod {

using Bytes = std::vector<std::uint8_t>;
using Input = std::optional<Bytes>;  // nullopt: port not connected

inline std::vector<std::string> shown;  // every message box and status line
inline void observe(std::string_view, std::string_view text) { shown.emplace_back(text); }

using testsupport::event;

inline bool same(const tes::MidiEvent& a, const tes::MidiEvent& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline std::string show(const tes::MidiEvent& e) {
  return "{t=" + std::to_string(tes::event_Time(e)) + " ch=" + std::to_string(e.channel) +
         " n=" + std::to_string(e.note) + " v=" + std::to_string(e.velocity) + " val=" + std::to_string(e.value) + "}";
}

inline std::string show(const std::vector<tes::MidiEvent>& events) {
  std::string out;
  for (const auto& e : events) out += show(e) + "\n";
  return out;
}

// Compares whole event lists and prints both when they differ.
#define EXPECT_EVENTS(actual, expected)                                                           \
  do {                                                                                            \
    const std::vector<tes::MidiEvent> a_ = (actual);                                              \
    const std::vector<tes::MidiEvent> e_ = (expected);                                            \
    bool equal_ = a_.size() == e_.size();                                                         \
    for (std::size_t k_ = 0; equal_ && k_ < a_.size(); ++k_) equal_ = midimod::same(a_[k_], e_[k_]); \
    EXPECT_TRUE(equal_) << "got:\n" << midimod::show(a_) << "expected:\n" << midimod::show(e_);   \
  } while (0)

inline std::vector<tes::MidiEvent> list_Events() {
  const std::uint32_t n = tes::eventListBytes / sizeof(tes::MidiEvent);
  return {tes::eventList, tes::eventList + n};
}

inline std::uint32_t msg(int status, int d1, int d2 = 0) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

// Messages the offline device got.
inline std::vector<std::uint32_t> sent() {
  std::vector<std::uint32_t> out;
  for (const plat::MidiRecord& r : plat::midi_Record()) out.push_back(r.message);
  return out;
}


// The global blocks, the offline device (open) and a message observer.
class MidiModuleTest : public ::testing::Test {
 protected:
  static constexpr int kSlot = 7;
  static constexpr int kSource = 3;
  static constexpr int kFirstOutBulk = 40;  // output k: bulk 40 + k
  static constexpr int kFirstInBulk = 50;   // input j: bulk 50 + j

  tes::FireLocals f;

  void SetUp() override {
    ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    testsupport::reset_FireAndPlay();
    shown.clear();
    tes::set_MessageObserver(observe);
    plat::clear_ShownDialogs();
    ASSERT_TRUE(tes::open_MidiOutputAs("offline"));
    plat::midi_ClearRecord();
  }

  void TearDown() override {
    tes::close_MidiOutput();
    testsupport::free_AllBulks();
    tes::free_GlobalBlocks();
    testsupport::reset_FireAndPlay();
    tes::set_MessageObserver(nullptr);
    plat::clear_ShownDialogs();
  }

  // Module kSlot of `type`, fed from module kSource with the given inputs,
  // gathered as a fire gathers it, with the widget values in w.
  void prepare(int type, int ins, int outs, const std::vector<Input>& inputs, std::array<std::int16_t, 10> w = {}) {
    auto& src = tes::module(kSource);
    src = tes::ModuleRecord{};
    src.t = 2;
    src.opNum = 4;
    src.opW = 14;
    src.bp.fill(-1);
    auto& m = tes::module(kSlot);
    m = tes::ModuleRecord{};
    m.t = static_cast<std::int16_t>(type);
    m.ipNum = static_cast<std::int16_t>(ins);
    m.opNum = static_cast<std::int16_t>(outs);
    m.ipW = static_cast<std::int16_t>(ins > 0 ? 14 : 0);
    m.opW = static_cast<std::int16_t>(outs > 0 ? 14 : 0);
    m.bp.fill(-1);
    m.ipP.fill(tes::kNoLink);
    for (int k = 0; k < outs; ++k) {
      m.bp[k] = static_cast<std::int16_t>(kFirstOutBulk + k);
      ASSERT_EQ(tes::NewBulk(m.bp[k], 252), 0);
    }
    for (int k = 0; k < 10; ++k) m.wvals[k] = w[k];
    for (int j = 0; j < ins && j < static_cast<int>(inputs.size()); ++j) {
      if (!inputs[j]) continue;
      const Bytes& data = *inputs[j];
      const int b = kFirstInBulk + j;
      ASSERT_EQ(tes::NewBulk(b, static_cast<int>(data.size())), 0);
      std::copy(data.begin(), data.end(), tes::bulkData[b]);
      tes::bulkSize[b] = static_cast<std::int16_t>(data.size());
      tes::note_BulkEdit();
      src.bp[j] = static_cast<std::int16_t>(b);
      m.ipP[j] = tes::make_Link(kSource, j);
    }
  }

  // Fires module kSlot as the engine does.
  void fire() { ASSERT_EQ(tes::FireModule(kSlot), 0); }

  Bytes output(int port) const {
    const int b = tes::module(kSlot).bp[port];
    const int n = std::max<int>(tes::bulkSize[b], 0);
    return {tes::bulkData[b], tes::bulkData[b] + n};
  }
};

// Real modules made by create_Module in a headless main window and
// workspace, with the shipped choice files.
class MidiWorkspaceTest : public MidiModuleTest {
 protected:
  void SetUp() override {
    testsupport::make_StandInWindows();
    testsupport::set_HomeDir(plat::data_Dir());
    MidiModuleTest::SetUp();
    tes::reset_ModuleLifecycle();
  }

  void TearDown() override {
    tes::playing = 0;
    testsupport::destroy_AllModules();
    tes::reset_ModuleLifecycle();
    MidiModuleTest::TearDown();
    testsupport::drop_Windows();
  }
};

}  // namespace midimod
