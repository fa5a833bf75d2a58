// Redo: every kind of journal step is done again exactly as it was undone,
// and a new step leaves nothing to redo.
#include <filesystem>
#include <functional>
#include <sstream>

#include "persist/groups.h"
#include "persist/persist_fixture.h"

namespace {

using persisttest::PersistTest;

// Checks tes::undo_Last and tes::undo_Redo by writing the whole network out as text and comparing
// the texts before and after. Steps are made as the program makes them: a deletion or a read is
// recorded before the change, because its snapshot must hold the old network, while a creation, a
// move or a control change is recorded after it. Both calls return -1 and show a box when there is
// nothing to do; 0 and 1 both mean that a step was taken. Reading a snapshot makes the windows
// anew, so handles are fetched from the module record again rather than kept.
constexpr int TypeConstant = 5;
constexpr int TypeTranspose = 73;
constexpr int TypeDrawIt = 74;
constexpr int TypeSquare = 32;  // a Cycle and a Band
constexpr int TypeComments = 3;

// Everything of the store a journal step can change, slot by slot, with
// where each module window stands.
std::string network_State() {
  std::ostringstream out;
  for (int s = 0; s < tes::kSlots; ++s) {
    const tes::ModuleRecord& m = tes::module(s);
    // Empty slots are left out, but the slot number is printed, so a module that comes back in
    // another slot makes a difference.
    if (m.t == -1) continue;
    out << "slot " << s << " type " << m.t << " at " << m.x0 << ',' << m.y0 << ',' << m.x1 << ',' << m.y1;
    // The window's own place is printed beside the stored one, so a record put back without its
    // window, or the reverse, is noticed.
    const plat::Rect r = plat::window_RectInParent(m.wids[0]);
    out << " window " << r.left << ',' << r.top << ',' << r.width() << 'x' << r.height() << " values";
    for (std::int32_t v : m.wvals) out << ' ' << v;
    out << " in";
    for (std::int16_t p : m.ipP) out << ' ' << p;
    out << " out";
    for (const auto& list : m.opP) {
      out << " [";
      // Element 0 is the number of destinations and is printed too. What lies beyond it is left
      // over and is not compared; the limit keeps a bad count inside the list.
      for (int k = 0; k <= std::min<int>(list[0], tes::kMaxDestinations); ++k) out << ' ' << list[k];
      out << " ]";
    }
    // A missing text and an empty one print alike.
    for (const char* text : m.annot) out << " '" << (text ? text : "") << "'";
    out << '\n';
  }
  return out.str();
}

class RedoTest : public PersistTest {
 protected:
  int boxes_Saying(const std::string& text) {
    int n = 0;
    // Counts since the test began, so expected numbers are totals over all earlier calls.
    for (const std::string& t : box_Texts()) n += t == text;
    return n;
  }

  // A user change of a control, reported to its module window.
  static void change_Control(plat::Hwnd control, int value) {
    // The old value must be read before the new one is written: the journal takes it from
    // prevValue. The message to the parent then makes the module store the value and record the
    // step.
    tes::prevValue = {static_cast<std::int16_t>(tes::spin_Value(control)), 0};
    plat::set_WindowWord(control, 8, static_cast<std::int16_t>(value));
    plat::send_Message(plat::get_Parent(control), plat::msg::Command, tes::kWidgetId, plat::make_LParam(control, 2));
  }

  static void delete_Module(int slot) {
    // The snapshot is taken while the module still exists. The journal is then off, so the
    // deletion and the links it cuts do not become steps of their own.
    tes::undo_Record("DestroyModule");
    tes::undo_SetOff(true);
    tes::destroy_Module(slot);
    tes::undo_SetOff(false);
  }

  // Three modules with a gap below the last, A -> B -> C.
  static void make_Chain() {
    // The slots become 0 for A, 1 for the gap, 2 for B and 3 for C. Destroying the gap leaves slot
    // 1 free, so a network put back by simply filling slots in turn would not match.
    const int a = tes::create_Module(10, 50, TypeConstant, 0);
    const int gap = tes::create_Module(10, 200, TypeConstant, 0);
    const int b = tes::create_Module(150, 50, TypeTranspose, 0);
    const int c = tes::create_Module(300, 50, TypeDrawIt, 0);
    tes::destroy_Module(gap);
    tes::apply_Values(b, std::array<std::int32_t, 10>{1, 7});
    ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
    ASSERT_EQ(tes::connect_Port(b, 0, c, 0), 0);
    // A known name, so the tests can tell it from that of a snapshot file.
    persisttest::copy_To(tes::netName, home_Net());
    // Building the chain is not part of what gets undone.
    tes::undo_Reset();
  }

  static std::string home_Net() { return (std::filesystem::temp_directory_path() / "mine-journal.net").string(); }
};

TEST_F(RedoTest, NothingToRedoAtStartOrAfterANewStep) {
  EXPECT_EQ(tes::undo_Redo(), -1);
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"can't redo"});

  const int a = tes::create_Module(10, 50, TypeConstant, 0);
  tes::undo_Record("CreateModule", a);
  // A recorded step alone gives nothing to redo; it must be undone first.
  EXPECT_EQ(tes::undo_Redo(), -1);  // nothing undone yet
  EXPECT_EQ(tes::undo_Last(), 1);
  const int b = tes::create_Module(40, 80, TypeDrawIt, 0);
  tes::undo_Record("CreateModule", b);
  EXPECT_EQ(tes::undo_Redo(), -1);  // the new step cleared the undone one
  // One box for each of the three calls that returned -1.
  EXPECT_EQ(boxes_Saying("can't redo"), 3);
  EXPECT_EQ(module_Count(), 1);
  EXPECT_EQ(tes::module(b).t, TypeDrawIt);
}

// Each kind: the state before and after the step; undo gives the one, redo
// the other, and a second redo finds nothing.
TEST_F(RedoTest, EveryKindOfStepIsDoneAgainAsItWasUndone) {
  struct Case {
    const char* kind;
    std::function<void()> step;
  };
  const std::vector<Case> cases = {
      {"create", [] { tes::undo_Record("CreateModule", tes::create_Module(60, 120, TypeSquare, 0)); }},
      {"duplicate",
       [] {
         // Slot 2 is the linked module in the middle of the chain.
         const int copy = tes::duplicate_Module(2);
         ASSERT_GE(copy, 0);
         tes::undo_Record("CreateModule", copy);
       }},
      {"delete", [] { delete_Module(2); }},
      {"delete the last", [] { delete_Module(3); }},
      {"clear",
       [] {
         // One snapshot covers the whole clearing, so a single undo brings all modules back.
         tes::undo_Record("DestroyModule");
         tes::undo_SetOff(true);
         for (int s = 0; s < tes::kSlots; ++s) tes::destroy_Module(s);
         tes::undo_SetOff(false);
       }},
      {"move",
       [] {
         const plat::Hwnd w = tes::module(2).wids[0];
         const plat::Rect r = plat::window_RectInParent(w);
         plat::move_Window(w, r.left + 25, r.top - 7, r.width(), r.height(), true);
         // The recorded dy is the real one plus 20: a move of -7 is recorded as 13, and the move
         // of 30 in the session test as 50.
         tes::undo_Record("MoveModule", w, 25, -7 + 20);
       }},
      {"connect", [] { ASSERT_EQ(tes::connect_Port(2, 0, 0, 0), 0); }},
      {"disconnect", [] { tes::disconnect_Port(2, 0); }},
      {"control change", [] { change_Control(tes::module(0).wids[3], 99); }},
      {"group",
       [] {
         // Selects the last two modules of the chain and skips the dialog; make_Group records its
         // own step.
         tes::selList[0] = 2;
         tes::selList[1] = 3;
         tes::selCount = 2;
         ASSERT_EQ(tes::make_Group((std::filesystem::temp_directory_path() / "redo-test.grp").string()), 0);
       }},
      {"read network",
       [] {
         const std::string other = (std::filesystem::temp_directory_path() / "redo-test-other.net").string();
         tes::undo_SetOff(true);
         // The other network is the chain plus one Comments module. It is built and taken back
         // with the journal off, so the step under test is the ReadNet alone.
         const int keep = tes::create_Module(200, 250, TypeComments, 0);
         tes::undo_SetOff(false);
         ASSERT_EQ(tes::write_Network(other.c_str()), 0);
         tes::undo_SetOff(true);
         tes::destroy_Module(keep);
         tes::undo_SetOff(false);
         // Recorded before the read, so its snapshot holds the chain and not the network read in.
         tes::undo_Record("ReadNet");
         ASSERT_EQ(tes::read_Network(other.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case starts from an empty network and a fresh journal, so the -1 results below depend
    // on that case's step alone.
    clear_Network();
    tes::undo_Init();
    make_Chain();
    const std::string before = network_State();
    const std::string nameBefore = tes::netName.data();
    c.step();
    const std::string after = network_State();
    const std::string nameAfter = tes::netName.data();
    // A step that changed nothing would let every later comparison pass without proving anything.
    ASSERT_NE(before, after);

    EXPECT_GE(tes::undo_Last(), 0);
    // Messages still queued are handled before the state is read.
    plat::pump_Messages();
    EXPECT_EQ(network_State(), before);
    EXPECT_EQ(tes::netName.data(), nameBefore);
    EXPECT_GE(tes::undo_Redo(), 0);
    plat::pump_Messages();
    EXPECT_EQ(network_State(), after);
    EXPECT_EQ(tes::netName.data(), nameAfter);
    EXPECT_EQ(tes::undo_Redo(), -1);
    // And the step can be undone again after it was redone.
    EXPECT_GE(tes::undo_Last(), 0);
    plat::pump_Messages();
    EXPECT_EQ(network_State(), before);
    EXPECT_EQ(tes::undo_Last(), -1);
  }
  // Each case runs out of steps once in each direction, so each box appears once per case.
  EXPECT_EQ(boxes_Saying("can't redo"), static_cast<int>(cases.size()));
  EXPECT_EQ(boxes_Saying("can't undo"), static_cast<int>(cases.size()));
}

// Undo back to the start and redo to the end through steps of every kind:
// the steps after a snapshot still find their modules and controls, whose
// windows the snapshot made anew.
TEST_F(RedoTest, AWholeSessionIsUndoneAndRedoneInOrder) {
  make_Chain();
  // states[k] is the network after k steps. Seven steps follow, so there are eight states.
  std::vector<std::string> states{network_State()};
  auto done = [&] { states.push_back(network_State()); };
  // Takes slot 1, the gap in the chain.
  const int sq = tes::create_Module(60, 150, TypeConstant, 0);
  tes::undo_Record("CreateModule", sq);
  // Makes sure that wids[3] is the control the later changes are meant for.
  ASSERT_EQ(tes::widget_Letter(tes::module(sq).wids[3]), 'C');
  done();
  change_Control(tes::module(sq).wids[3], 17);
  done();
  // From output 0 of the new module to input 0 of slot 0. disconnect_Port(0, 0) below names just
  // the receiving end.
  ASSERT_EQ(tes::connect_Port(sq, 0, 0, 0), 0);
  done();
  // The snapshot step in the middle: undoing it replaces the windows that the steps before and
  // after it were made on.
  delete_Module(2);
  done();
  {
    const plat::Hwnd w = tes::module(sq).wids[0];
    const plat::Rect r = plat::window_RectInParent(w);
    plat::move_Window(w, r.left - 5, r.top + 30, r.width(), r.height(), true);
    tes::undo_Record("MoveModule", w, -5, 30 + 20);
  }
  done();
  change_Control(tes::module(sq).wids[3], 33);
  done();
  tes::disconnect_Port(0, 0);
  done();

  // Goes from the last state down: undoing step k must give states[k - 1].
  for (std::size_t k = states.size() - 1; k > 0; --k) {
    SCOPED_TRACE(k);
    EXPECT_GE(tes::undo_Last(), 0);
    plat::pump_Messages();
    EXPECT_EQ(network_State(), states[k - 1]);
  }
  EXPECT_EQ(tes::undo_Last(), -1);
  // The same way forward: the first redo gives states[1], the last one states[7].
  for (std::size_t k = 1; k < states.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(tes::undo_Redo(), 0);
    plat::pump_Messages();
    EXPECT_EQ(network_State(), states[k]);
  }
  EXPECT_EQ(tes::undo_Redo(), -1);
  EXPECT_EQ(tes::module(sq).wvals[0], 33);
}

TEST_F(RedoTest, BandAndSwitchPanelValuesComeBack) {
  const int sq = tes::create_Module(10, 50, TypeSquare, 0);
  const int sync = tes::create_Module(200, 50, 33, 0);  // Syncopation: a BitPanel
  tes::undo_Reset();
  const plat::Hwnd band = tes::module(sq).wids[5];
  const plat::Hwnd panel = tes::module(sync).wids[3];
  // Guards the two window indexes: the test means nothing unless these are the band and the switch
  // panel.
  ASSERT_EQ(tes::widget_Letter(band), 'b');
  ASSERT_EQ(tes::widget_Letter(panel), 's');
  // The user's changes: the controls hold the new values, the store the old.
  tes::set_BandValues(band, 30, 60);
  // The upper end comes first: {70, 20} is a band from 20 to 70.
  tes::prevValue = {70, 20};
  tes::undo_Record("CChange", band, 'b');
  tes::set_SwitchValue(panel, 0x0F0F00F0);
  // The 32 switches travel as two 16-bit halves, the low one first: 0x1234 and 0xABCD make
  // 0xABCD1234. The cast is needed because 0xABCD does not fit a signed 16-bit value.
  tes::prevValue = {0x1234, static_cast<std::int16_t>(0xABCD)};
  tes::undo_Record("CChange", panel, 's');

  // Newest first: the first call puts the panel back, the second the band.
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::band_Ends(band), (std::array<int, 2>{20, 70}));
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(panel)), 0xABCD1234u);
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(tes::band_Ends(band), (std::array<int, 2>{30, 60}));
  // Redo starts with the older step, so the panel still shows its old value here.
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(panel)), 0xABCD1234u);
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(panel)), 0x0F0F00F0u);
  EXPECT_EQ(tes::undo_Redo(), -1);
}

// A step whose module was already gone when it was undone has nothing to
// bring back: the redo leaves the network alone.
TEST_F(RedoTest, ACreationUndoneAfterItsModuleWentRedoesNothing) {
  const int a = tes::create_Module(10, 50, TypeConstant, 0);
  tes::undo_Record("CreateModule", a);
  tes::undo_SetOff(true);
  // Made while the first module still stands, so it gets another slot, and the undo cannot take it
  // for the one that went.
  const int b = tes::create_Module(60, 80, TypeDrawIt, 0);
  tes::destroy_Module(a);  // unjournalled, as a dropped file's module would be
  tes::undo_SetOff(false);
  ASSERT_NE(a, b);
  const std::string state = network_State();
  EXPECT_EQ(tes::undo_Last(), 1);
  // Not -1: the step itself is there to redo, but it holds no module to bring back.
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(network_State(), state);
  EXPECT_EQ(tes::module(b).t, TypeDrawIt);
}

TEST_F(RedoTest, ANewStepInTheMiddleDropsOnlyWhatWasUndone) {
  make_Chain();
  const std::string start = network_State();
  change_Control(tes::module(0).wids[3], 5);
  change_Control(tes::module(0).wids[3], 6);
  change_Control(tes::module(0).wids[3], 7);
  // The values were 5, 6 and 7. Two undos lead back to 5, and the redo to 6.
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::undo_Redo(), 0);
  plat::pump_Messages();
  EXPECT_EQ(tes::module(0).wvals[0], 6);
  tes::disconnect_Port(2, 0);  // a new step: 7 cannot come back
  EXPECT_EQ(tes::undo_Redo(), -1);
  // Three steps are left: 5, 6 and the disconnection. They are undone in reverse, then redone in
  // order; the step to 7 is gone for good.
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::undo_Last(), 0);
  plat::pump_Messages();
  EXPECT_EQ(network_State(), start);
  EXPECT_EQ(tes::undo_Last(), -1);
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(tes::undo_Redo(), 1);
  EXPECT_EQ(tes::undo_Redo(), -1);
  EXPECT_EQ(tes::module(0).wvals[0], 6);
  EXPECT_EQ(tes::module(2).ipP[0], tes::kNoLink);
}

TEST_F(RedoTest, AfterTheRingWrappedOneStepGoesBackAndForth) {
  // Three steps more than the ring has entries, so it has surely wrapped. From then on just the
  // newest step can be undone, and the second undo finds nothing.
  for (int i = 0; i < tes::kUndoEntries + 3; ++i) {
    // The growing x gives each module its own place in the text.
    const int s = tes::create_Module(10 + 3 * i, 50, TypeConstant, 0);
    tes::undo_Record("CreateModule", s);
  }
  const std::string full = network_State();
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(tes::undo_Last(), -1);
  EXPECT_EQ(tes::undo_Redo(), 0);
  EXPECT_EQ(network_State(), full);
  EXPECT_EQ(tes::undo_Redo(), -1);
  // Going forward again leaves the step undoable.
  EXPECT_EQ(tes::undo_Last(), 1);
}

// The title names the network, not the snapshot file, after an undo or a
// redo of a step that reads a snapshot.
TEST_F(RedoTest, TheTitleKeepsTheNetworksName) {
  make_Chain();
  delete_Module(2);
  ASSERT_EQ(tes::undo_Last(), 0);
  std::string title = plat::get_WindowText(tes::hWndMain);
  EXPECT_EQ(title.find("undo"), std::string::npos) << title;
  EXPECT_NE(title.find(home_Net()), std::string::npos) << title;
  // Going back does not make the network count as saved.
  EXPECT_TRUE(tes::netModified);
  ASSERT_EQ(tes::undo_Redo(), 0);
  title = plat::get_WindowText(tes::hWndMain);
  EXPECT_EQ(title.find("redo"), std::string::npos) << title;
  EXPECT_EQ(title, "Tessarand2.0 - " + home_Net() + "*");
}

TEST_F(RedoTest, SnapshotsOfBothDirectionsAreDeleted) {
  make_Chain();
  delete_Module(2);
  ASSERT_EQ(tes::undo_Last(), 0);
  // Two files for entry 0: the one written when the deletion was recorded, and the one written by
  // the undo, which keeps the network without the module for the redo.
  EXPECT_TRUE(std::filesystem::exists(tes::undo_SnapshotPath(0)));
  EXPECT_TRUE(std::filesystem::exists(tes::undo_RedoSnapshotPath(0)));
  tes::undo_DeleteFiles();
  EXPECT_FALSE(std::filesystem::exists(tes::undo_SnapshotPath(0)));
  EXPECT_FALSE(std::filesystem::exists(tes::undo_RedoSnapshotPath(0)));
}

}  // namespace
