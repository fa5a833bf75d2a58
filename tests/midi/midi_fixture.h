// Shared set-up of the MIDI tests: the offline device, the fake clock, the
// event blocks and a main window that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/midi_event.h"
#include "support/workspace_fixture.h"

namespace miditest {

// Inline variables give the test files that include this header one shared copy, which SetUp
// empties before each test.
inline std::vector<std::string> shownMessages;
inline std::vector<plat::Message> mainWindowGot;
inline int mainWindowPaints = 0;

inline void observe_Message(std::string_view, std::string_view text) { shownMessages.emplace_back(text); }

// Keeps clicks, characters and key presses, only counts paints, and passes everything on to the
// default handling.
inline plat::Result record_MainWindow(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::LButtonDown || m == plat::msg::Char || m == plat::msg::KeyDown)
    mainWindowGot.push_back({h, m, w, l, 0});
  if (m == plat::msg::Paint) ++mainWindowPaints;
  return plat::def_WindowProc(h, m, w, l);
}

using testsupport::event;

// Packs status into the low byte, then d1, then d2: 0x90, 60, 90 becomes 0x5A3C90. Nothing is
// masked, so each value must fit in a byte or it spills into the next.
inline std::uint32_t msg3(int status, int d1, int d2) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

// Messages the offline device got, without their times.
inline std::vector<std::uint32_t> sent() {
  std::vector<std::uint32_t> out;
  for (const plat::MidiRecord& r : plat::midi_Record()) out.push_back(r.message);
  return out;
}

// The mask drops the channel, so 0x90 counts 0x90 to 0x9F. The argument needs its low four bits
// clear, or nothing matches.
inline int count_Status(int statusNibble) {
  int n = 0;
  for (std::uint32_t m : sent())
    if ((m & 0xF0) == static_cast<std::uint32_t>(statusNibble)) ++n;
  return n;
}

// Points the program's event lists at blocks owned by the fixture, so those vectors must not be
// resized during a test.
class MidiTest : public testing::Test {
 protected:
  // Room past the last event shows writes outside the list block.
  static constexpr int kGuard = 16;
  std::vector<tes::MidiEvent> listBlock = std::vector<tes::MidiEvent>(tes::kMaxEvents + kGuard);
  std::vector<tes::MidiEvent> scratchBlock = std::vector<tes::MidiEvent>(tes::kMaxEvents);

  void SetUp() override {
    testsupport::reset_FireAndPlay();
    tes::eventList = listBlock.data();
    tes::scratchEvents = scratchBlock.data();
    shownMessages.clear();
    mainWindowGot.clear();
    mainWindowPaints = 0;
    tes::set_MessageObserver(observe_Message);
    plat::clear_Queue();
    plat::use_FakeClock(true, 10000);
    ASSERT_TRUE(tes::open_MidiOutputAs("offline"));
    // Cleared after opening, so the record starts with what the test itself sends.
    plat::midi_ClearRecord();
  }

  void TearDown() override {
    tes::close_MidiOutput();
    if (tes::hWndMain) plat::destroy_Window(tes::hWndMain);
    tes::hWndMain = 0;
    // Comes after the window is destroyed, so messages left over from it don't reach the next
    // test.
    plat::clear_Queue();
    plat::use_FakeClock(false);
    tes::set_MessageObserver(nullptr);
    // The blocks die with the fixture; clearing the pointers keeps them from dangling between
    // tests.
    tes::eventList = nullptr;
    tes::scratchEvents = nullptr;
    tes::eventListBytes = 0;
  }

  void make_MainWindow() {
    // The class registration outlives a single test, hence the check before registering.
    if (!plat::is_ClassRegistered("MidiTestMain"))
      plat::register_Class({"MidiTestMain", record_MainWindow, 0, 0, 0});
    tes::hWndMain = plat::create_Window("MidiTestMain", "Tessarand", plat::ws::OverlappedWindow, 0, 0, 458, 327, 0, 0);
    ASSERT_NE(tes::hWndMain, 0);
    plat::clear_Queue();
  }

  // Copies without a size check, so events must fit in listBlock. Older entries stay behind the
  // new ones; eventListBytes alone marks the end.
  void set_List(const std::vector<tes::MidiEvent>& events) {
    std::copy(events.begin(), events.end(), listBlock.begin());
    tes::eventListBytes = static_cast<std::uint32_t>(events.size() * sizeof(tes::MidiEvent));
  }

  std::vector<std::uint32_t> list_Times() const {
    std::vector<std::uint32_t> times;
    for (std::uint32_t k = 0; k < tes::eventListBytes / sizeof(tes::MidiEvent); ++k)
      times.push_back(tes::event_Time(listBlock[k]));
    return times;
  }
};

}  // namespace miditest
