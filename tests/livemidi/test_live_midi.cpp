// MIDI sent straight from module widgets: preview notes of the instrument
// lists and the MidiInput motion control, through the real module windows
// and the offline device with the fake clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "widgets/live_midi.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"
#include "widgets/workspace.h"

namespace {

// Drives module windows with widget reports, mouse input and direct calls, then compares the MIDI
// messages and times that the offline device recorded. The fixture opens that device on a fake
// clock, and make clears the record so that a test sees only what it causes itself. List changes
// reach a module as a Command message; pointer moves reach motion_FromWidget through the picture
// or by a direct call. The counter motionCount is shared between moves and decides which of them
// send, so tests either count moves from zero or set it by hand.
constexpr int TypeConstant = 5;
constexpr int TypeGMPatch = 12;
constexpr int TypeMidiInput = 17;
constexpr int TypePercussion = 22;
constexpr int TypeToKey = 72;

// Packs a short message with the status in the lowest byte and the data bytes above it: msg3(0x99,
// 34, 96) is 0x602299. The arguments are not masked, so each must fit in eight bits.
constexpr std::uint32_t msg3(int status, int d1, int d2) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

// Keeps the order but drops the times, so one comparison covers both the content and the sequence.
// Times are checked separately through first_Gap or the record itself.
std::vector<std::uint32_t> sent() {
  std::vector<std::uint32_t> out;
  for (const plat::MidiRecord& r : plat::midi_Record()) out.push_back(r.message);
  return out;
}

// Milliseconds between the first two messages sent.
std::uint32_t first_Gap() {
  // Fewer than two messages give 0, the same as two messages in one millisecond, so the result
  // means something only beside a check of what was sent.
  const auto record = plat::midi_Record();
  return record.size() < 2 ? 0 : record[1].timeMs - record[0].timeMs;
}

plat::Result plain_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  return plat::def_WindowProc(h, m, w, l);
}

// A MidiInput's settings: pointer, Speed, X channel and choice, Y channel
// and choice.
struct Motion {
  // The cases fill this by position, so the order of the fields matters. {40, 50, 1, 5, 3, 16, 12}
  // is the point (40, 50), speed 1, x on channel 5 with choice 3 and y on channel 16 with choice
  // 12.
  int x, y, speed, xChannel, xChoice, yChannel, yChoice;
};

class LiveMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Classes are registered before the windows that use them, and the main window is created
    // before the child that names it as parent.
    ASSERT_TRUE(tes::register_WidgetClasses());
    ASSERT_TRUE(tes::register_WorkspaceClasses());
    if (!plat::is_ClassRegistered("LiveTestMain")) plat::register_Class({"LiveTestMain", plain_Proc, 0, 0, 0});
    tes::reset_WorkspaceState();
    tes::hWndMain = plat::create_Window("LiveTestMain", "Tessarand", plat::ws::Overlapped | plat::ws::Visible, 0, 0,
                                        908, 727, 0, 0);
    tes::hWndDog = plat::create_Window("DogWin", "dogwin", plat::ws::Child | plat::ws::Visible, 120, 0, 740, 700,
                                       tes::hWndMain, 0);
    ASSERT_NE(tes::hWndDog, 0);
    tes::clientW = 900;
    tes::clientH = 1000;
    tes::playing = 0;
    std::strncpy(tes::homeDir.data(), plat::data_Dir().c_str(), tes::homeDir.size() - 1);
    ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    tes::reset_ModuleLifecycle();
    tes::reset_LiveMidi();
    tes::midiState = tes::MidiState{};
    tes::fireState = tes::FireState{};
    plat::clear_Queue();
    plat::use_FakeClock(true, 10000);
    ASSERT_TRUE(tes::open_MidiOutputAs("offline"));
    // Cleared last, so messages sent while the output was opening do not count towards a test.
    plat::midi_ClearRecord();
  }

  void TearDown() override {
    tes::close_MidiOutput();
    tes::undo_SetOff(true);
    // Modules go while their windows and the global blocks still exist. The loop visits each slot,
    // including empty ones and those a test has already destroyed.
    for (int slot = 0; slot < tes::kSlots; ++slot) tes::destroy_Module(slot);
    tes::undo_SetOff(false);
    tes::free_GlobalBlocks();
    tes::reset_ModuleLifecycle();
    tes::reset_WorkspaceState();
    tes::reset_WidgetState();
    tes::reset_LiveMidi();
    plat::release_Capture();
    plat::destroy_AllWindows();
    plat::clear_Queue();
    plat::use_FakeClock(false);
    tes::hWndMain = tes::hWndDog = 0;
  }

  static void pump() { plat::pump_Messages(); }
  static tes::ModuleRecord& rec(int slot) { return tes::module(slot); }

  int make(int type, int x = 200, int y = 300) {
    const int slot = tes::create_Module(x, y, type, 1);
    EXPECT_GE(slot, 0);
    // Messages posted during creation are handled before the record is cleared; otherwise they
    // could send later, in the middle of a test.
    pump();
    plat::midi_ClearRecord();
    return slot;
  }

  // The notification a widget posts after a change, handled at once.
  static void changed(int slot, plat::Hwnd widget, int flags = 3) {
    // Sent rather than posted, so its effect can be checked on the next line. The message carries
    // only the widget and the flags, so a test sets the widget's value beforehand.
    plat::send_Message(rec(slot).wids[0], plat::msg::Command, tes::kWidgetId, plat::make_LParam(widget, flags));
  }

  static void set_Motion(int slot, const Motion& m) {
    // Writes only the record and leaves the widgets as they are, so no change is reported. Entries
    // 0, 1 and 9 keep their values.
    std::array<std::int32_t, 10> v = rec(slot).wvals;
    v[2] = m.x;
    v[3] = m.y;
    v[4] = m.speed;
    v[5] = m.xChannel;
    v[6] = m.xChoice;
    v[7] = m.yChannel;
    v[8] = m.yChoice;
    rec(slot).wvals = v;
  }
};

TEST_F(LiveMidi, InstrumentListChangesPlayPreviewNotes) {
  struct Case {
    const char* what;
    int type;
    int entry;  // the KCycle's wids entry
    int value;
    std::vector<std::uint32_t> expected;
    std::uint32_t held;  // ms between note on and note off
  };
  // A drum key is the list value plus 24: 10 plays key 34, and 104 would be 128, so it stays
  // silent. A patch value is one above the program sent: 3 sends program 2, and 0 sends no program
  // but still plays the note.
  const std::vector<Case> cases = {
      {"drum list 1", TypePercussion, 5, 10, {msg3(0x99, 34, 96), msg3(0x89, 34, 0)}, 0},
      {"drum list 2", TypePercussion, 7, 0, {msg3(0x99, 24, 96), msg3(0x89, 24, 0)}, 0},
      {"drum key past 127", TypePercussion, 5, 104, {}, 0},
      {"patch", TypeGMPatch, 3, 3, {msg3(0xCF, 2, 0), msg3(0x9F, 64, 96), msg3(0x8F, 64, 0)}, 100},
      {"no program", TypeGMPatch, 3, 0, {msg3(0x9F, 64, 96), msg3(0x8F, 64, 0)}, 100},
      {"other module", TypeToKey, 4, 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int slot = make(c.type);
    const plat::Hwnd list = rec(slot).wids[c.entry];
    ASSERT_EQ(tes::widget_Letter(list), 'k');
    plat::set_WindowWord(list, 8, static_cast<std::int16_t>(c.value));
    changed(slot, list);
    EXPECT_EQ(sent(), c.expected);
    const auto record = plat::midi_Record();
    if (record.size() >= 2) {
      // The last two messages are the note on and the note off; for a patch a program change may
      // stand before them.
      EXPECT_EQ(record.back().timeMs - record[record.size() - 2].timeMs, c.held);
    }
    // The value reaches the record even when nothing is played, as with drum value 104. Widget
    // entry 5 belongs to value 2, entry 3 to value 0.
    EXPECT_EQ(rec(slot).wvals[c.entry - 3], c.value);
    tes::destroy_Module(slot);
    plat::midi_ClearRecord();
  }
}

// The list holds 10, which plays key 34 when its own module gets it with flags 3, so silence here
// comes from how the change arrives and not from the value.
TEST_F(LiveMidi, OnlyReportedChangesOfTheModulesOwnListsPlay) {
  const int drums = make(TypePercussion);
  const int patch = make(TypeGMPatch, 400);
  const plat::Hwnd list = rec(drums).wids[5];
  // A setter's report (flags 0), a focus hand-back (1), the Beat Value
  // Cycle, another module's list, and a loaded value.
  plat::set_WindowWord(list, 8, 10);
  changed(drums, list, 0);
  changed(drums, list, 1);
  changed(drums, rec(drums).wids[3], 3);
  changed(patch, list, 3);
  tes::apply_Values(drums, std::array<std::int32_t, 10>{4, 0, 12, 0, 15});
  pump();
  EXPECT_TRUE(sent().empty());
}

TEST_F(LiveMidi, AClosedOutputNeitherSendsNorWaits) {
  const int patch = make(TypeGMPatch);
  const int motion = make(TypeMidiInput, 400);
  // Choice 16 plays a note for 30 ms per unit of speed. With the output closed the fake clock must
  // not advance by that time, yet the move is still counted.
  set_Motion(motion, {30, 28, 1, 1, 16, 1, 0});  // a note held 30 ms
  tes::close_MidiOutput();
  const std::uint32_t before = plat::clock_Ms();
  changed(patch, rec(patch).wids[3], 3);
  tes::motion_FromWidget(motion);
  EXPECT_EQ(plat::clock_Ms(), before);
  EXPECT_EQ(tes::motionCount, 1);
}

TEST_F(LiveMidi, PictureMovesSendOnEverySpeedthMove) {
  const int slot = make(TypeMidiInput);
  // Speed 3, pitch bend on channel 2 for x, volume on channel 3 for y.
  tes::apply_Values(slot, std::array<std::int32_t, 10>{0, 0, 64, 64, 3, 2, 0, 3, 3});
  pump();
  plat::midi_ClearRecord();
  const plat::Hwnd picture = rec(slot).wids[3];
  ASSERT_EQ(tes::widget_Letter(picture), 'q');

  // With speed 3 the press is move 1 and the next two are moves 2 and 3, so the third sends. The y
  // value is 128 minus the row: 50 gives 78.
  plat::sim_MouseDown(picture, 40, 50);  // starts the pointer mode: a move
  pump();
  plat::sim_MouseMove(picture, 41, 50);
  pump();
  EXPECT_TRUE(sent().empty());
  plat::sim_MouseMove(picture, 40, 50);
  pump();
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{msg3(0xE1, 0, 40), msg3(0xB2, 7, 78)}));
  EXPECT_EQ(rec(slot).wvals[2], 40);
  EXPECT_EQ(rec(slot).wvals[3], 50);
  // Moves 4, 5 and 6 are at x 10, 11 and 12. Only the sixth sends, which is why the third message
  // carries 12.
  for (int k = 0; k < 3; ++k) {
    plat::sim_MouseMove(picture, 10 + k, 20);
    pump();
  }
  ASSERT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent()[2], msg3(0xE1, 0, 12));
  EXPECT_EQ(tes::motionCount, 6);
  plat::sim_MouseDown(picture, 10, 20);  // ends the mode
  pump();
}

TEST_F(LiveMidi, WhatAPointerSends) {
  struct Case {
    const char* what;
    Motion motion;
    std::vector<std::uint32_t> expected;
    std::uint32_t held;  // ms between note on and note off
  };
  // Velocity is 128 minus y, at most 127: y 28 gives 100 and y 0 gives 127. Note choices on x send
  // no separate y message, whereas a bad channel or controller silences just its own axis, and a
  // pointer off the picture silences both. In the lower split x 30 plays key 60, so x 64 would
  // need 128. The upper split uses the next channel, so 16 has none left.
  const std::vector<Case> cases = {
      {"bend and bend", {40, 50, 1, 1, 0, 1, 0}, {msg3(0xE0, 0, 40), msg3(0xE0, 0, 78)}, 0},
      {"volume and FX1", {40, 50, 1, 5, 3, 16, 12}, {msg3(0xB4, 7, 40), msg3(0xBF, 91, 78)}, 0},
      {"y at the top gives 127", {0, 0, 1, 1, 1, 1, 15}, {msg3(0xB0, 1, 0), msg3(0xB0, 94, 127)}, 0},
      {"x channel past 16", {40, 50, 1, 17, 1, 1, 1}, {msg3(0xB0, 1, 78)}, 0},
      {"y choice names no controller", {40, 50, 1, 1, 1, 1, 16}, {msg3(0xB0, 1, 40)}, 0},
      {"pointer off the picture", {128, 50, 1, 1, 0, 1, 0}, {}, 0},
      {"pointer above the picture", {40, -1, 1, 1, 0, 1, 0}, {}, 0},
      {"negative choice", {40, 50, 1, 1, -1, 1, 0}, {}, 0},
      {"split, upper half", {100, 28, 2, 4, 17, 1, 0}, {msg3(0x94, 72, 100), msg3(0x84, 72, 0)}, 60},
      {"split, lower half", {30, 28, 1, 4, 17, 1, 0}, {msg3(0x93, 60, 100), msg3(0x83, 60, 0)}, 30},
      {"split at 64 is past key 127", {64, 28, 1, 4, 17, 1, 0}, {}, 0},
      {"split above channel 16", {100, 28, 1, 16, 17, 1, 0}, {}, 0},
      {"scale", {61, 0, 1, 1, 18, 1, 0}, {msg3(0x90, 60, 127), msg3(0x80, 60, 0)}, 30},
      {"scale top", {127, 27, 1, 1, 18, 1, 0}, {msg3(0x90, 127, 101), msg3(0x80, 127, 0)}, 30},
      {"plain notes", {30, 28, 5, 1, 25, 1, 0}, {msg3(0x90, 30, 100), msg3(0x80, 30, 0)}, 150},
      {"speed past its control", {30, 28, 5000, 1, 16, 1, 0}, {msg3(0x90, 30, 100), msg3(0x80, 30, 0)}, 3000},
  };
  const int slot = make(TypeMidiInput);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_Motion(slot, c.motion);
    // The next move brings the count to a multiple of the speed: speed 5 starts at 4 and sends at
    // 5. Speed 5000 acts as 100 for the note length, 3000 ms, and 5000 is a multiple of 100 too.
    tes::motionCount = static_cast<std::uint16_t>(c.motion.speed - 1);  // this move is sent
    tes::motion_FromWidget(slot);
    EXPECT_EQ(sent(), c.expected);
    EXPECT_EQ(first_Gap(), c.held);
    plat::midi_ClearRecord();
  }
}

// The x position is scaled to the length of the source: 64 of 128 over four bytes is index 2. The
// byte there, 201, is halved to 100. An empty source leaves the axis as it is, so y 50 still sends
// 78.
TEST_F(LiveMidi, MapInputsLookTheAxesUp) {
  const int slot = make(TypeMidiInput);
  const int xs = make(TypeConstant, 20);
  const int ys = make(TypeConstant, 400);
  ASSERT_EQ(tes::connect_Port(xs, 0, slot, 1), 0);
  ASSERT_EQ(tes::connect_Port(ys, 0, slot, 2), 0);
  // Four bytes on the X source: x = 64 reads byte 2. The Y source is empty.
  const int bulk = rec(xs).bp[0];
  ASSERT_EQ(tes::NewBulk(bulk, 4), 0);
  const std::uint8_t data[4] = {0, 0, 201, 0};
  std::memcpy(tes::bulkData[bulk], data, 4);
  tes::bulkSize[bulk] = 4;
  tes::bulkSize[rec(ys).bp[0]] = 0;
  // The bytes and sizes were written straight into the store, so the edit is announced before the
  // motion reads them.
  tes::note_BulkEdit();
  set_Motion(slot, {64, 50, 1, 1, 1, 1, 1});
  tes::motion_FromWidget(slot);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{msg3(0xB0, 1, 100), msg3(0xB0, 1, 78)}));
  EXPECT_EQ(rec(slot).wvals[2], 64);  // the record keeps the pointer
}

TEST_F(LiveMidi, PointerMovesPassToConnectedMidiInputsOnce) {
  // a -> b -> c -> a, and a -> d, a Constant between.
  const int a = make(TypeMidiInput, 20);
  const int b = make(TypeMidiInput, 200);
  const int c = make(TypeMidiInput, 380);
  const int d = make(TypeConstant, 560);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  ASSERT_EQ(tes::connect_Port(b, 0, c, 0), 0);
  ASSERT_EQ(tes::connect_Port(c, 0, a, 0), 0);
  ASSERT_EQ(tes::connect_Port(a, 0, d, 0), 0);
  set_Motion(a, {40, 50, 2, 1, 1, 1, 1});  // sends on every second move
  // b and c start at (0, 0) with speed 9, so messages showing 40 and 78 prove that the point was
  // passed on and that their own speeds did not hold them back.
  set_Motion(b, {0, 0, 9, 2, 1, 2, 1});
  set_Motion(c, {0, 0, 9, 3, 1, 3, 1});
  const plat::Hwnd bPicture = rec(b).wids[3];
  // Each of the four values differs from the expected {0, 0, 40, 50}, so a match later shows that
  // the whole set was replaced.
  tes::set_BmpValues(bPicture, 5, 6, 7, 8);
  pump();
  // Set after the pump, so a report caused by set_BmpValues cannot disturb the status. From here
  // on, a change of status would come from the move.
  rec(b).status = tes::StatusIdle;
  plat::midi_ClearRecord();

  // The first move: a's own turn is skipped, b and c send anyway.
  tes::motion_FromWidget(a);
  const std::vector<std::uint32_t> downstream = {msg3(0xB1, 1, 40), msg3(0xB1, 1, 78), msg3(0xB2, 1, 40),
                                                 msg3(0xB2, 1, 78)};
  EXPECT_EQ(sent(), downstream);
  EXPECT_EQ(tes::bmp_Values(bPicture), (std::array<int, 4>{0, 0, 40, 50}));
  EXPECT_EQ(rec(b).wvals[2], 40);
  EXPECT_EQ(rec(c).wvals[3], 50);
  EXPECT_EQ(rec(b).status, tes::StatusIdle);  // the picture reported nothing
  // A posted report would be handled only now, so the status is checked once before and once after
  // the pump.
  pump();
  EXPECT_EQ(rec(b).status, tes::StatusIdle);

  // The second move: a sends first, then each one downstream, once.
  plat::midi_ClearRecord();
  // Speed 2 lets a send on this second move. The link from c back to a must not make a send again,
  // and the Constant d adds nothing.
  tes::motion_FromWidget(a);
  std::vector<std::uint32_t> all = {msg3(0xB0, 1, 40), msg3(0xB0, 1, 78)};
  all.insert(all.end(), downstream.begin(), downstream.end());
  EXPECT_EQ(sent(), all);
}

}  // namespace
