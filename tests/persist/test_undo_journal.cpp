// The undo journal: what is recorded, the inverse steps, the ring of 32.
#include <filesystem>

#include "persist_fixture.h"

namespace {

using persisttest::PersistTest;

class UndoJournalTest : public PersistTest {
 protected:
  // Boxes accumulate during a test, so the count tells whether a further undo was refused.
  int cant_Undo_Boxes() {
    int n = 0;
    for (const std::string& t : box_Texts()) n += t == "can't undo";
    return n;
  }
};

TEST_F(UndoJournalTest, NothingToUndoAtStart) {
  EXPECT_EQ(tes::undo_Last(), -1);
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"can't undo"});
}

TEST_F(UndoJournalTest, CreateConnectDisconnectAreTakenBackInReverse) {
  const int b = tes::create_Module(200, 50, 74, 0);  // DrawIt
  // Drops whatever the set-up left in the journal, so that the steps below are the only ones in
  // it.
  tes::undo_Reset();
  const int a = tes::create_Module(10, 50, 5, 0);  // Constant
  // Creation is recorded by the caller, while connect_Port and disconnect_Port record themselves;
  // that makes three steps in all.
  tes::undo_Record("CreateModule", a);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  tes::disconnect_Port(b, 0);
  ASSERT_EQ(tes::module(b).ipP[0], tes::kNoLink);

  // The latest step goes first. The result is 1 where the inverse was carried out directly, 0 for
  // the snapshot and control changes tested further down, and -1 when nothing is left.
  EXPECT_EQ(tes::undo_Last(), 1);  // reconnects
  EXPECT_EQ(tes::module(b).ipP[0], tes::make_Link(a, 0));
  EXPECT_EQ(tes::module(a).opP[0][0], 1);
  EXPECT_EQ(tes::undo_Last(), 1);  // disconnects
  EXPECT_EQ(tes::module(b).ipP[0], tes::kNoLink);
  EXPECT_EQ(tes::module(a).opP[0][0], 0);
  EXPECT_EQ(tes::undo_Last(), 1);  // destroys the module
  EXPECT_EQ(tes::module(a).t, -1);
  EXPECT_EQ(tes::module(b).t, 74);
  EXPECT_EQ(cant_Undo_Boxes(), 0);
  EXPECT_EQ(tes::undo_Last(), -1);
  EXPECT_EQ(cant_Undo_Boxes(), 1);
}

TEST_F(UndoJournalTest, AfterThirtyTwoStepsOnlyTheLatestCanBeUndone) {
  std::vector<int> slots;
  // Fills the ring exactly, one step for each entry.
  for (int i = 0; i < tes::kUndoEntries; ++i) {
    const int s = tes::create_Module(10 + 3 * i, 50, 5, 0);
    tes::undo_Record("CreateModule", s);
    slots.push_back(s);
  }
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(tes::module(slots.back()).t, -1);
  EXPECT_EQ(module_Count(), tes::kUndoEntries - 1);
  // The other 31 steps are out of reach once the ring has been filled, and the refusal leaves
  // their modules alone.
  EXPECT_EQ(tes::undo_Last(), -1);
  EXPECT_EQ(box_Texts(), std::vector<std::string>{"can't undo"});
  EXPECT_EQ(module_Count(), tes::kUndoEntries - 1);
  // One more step after that can be undone again, once.
  const int s = tes::create_Module(10, 50, 5, 0);
  tes::undo_Record("CreateModule", s);
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(tes::undo_Last(), -1);
}

TEST_F(UndoJournalTest, DeletingAModuleAndUndoingRestoresTheNetwork) {
  const int a = tes::create_Module(10, 50, 5, 0);
  const int b = tes::create_Module(150, 50, 73, 0);  // Transpose
  const int c = tes::create_Module(300, 50, 74, 0);
  // The entries after the two given are zero. The 7 is there to show that values come back with
  // the module.
  tes::apply_Values(b, std::array<std::int32_t, 10>{1, 7});
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  ASSERT_EQ(tes::connect_Port(b, 0, c, 0), 0);
  persisttest::copy_To(tes::netName, "/somewhere/mine.net");
  tes::undo_Reset();

  // As the delete command does it: the snapshot, then the destruction with
  // the journal off, so the cut connections are part of the one step.
  tes::undo_Record("DestroyModule");
  tes::undo_SetOff(true);
  tes::destroy_Module(b);
  tes::undo_SetOff(false);
  EXPECT_TRUE(std::filesystem::exists(tes::undo_SnapshotPath(0)));
  // The name is changed after the snapshot so that the undo has something to put back.
  persisttest::copy_To(tes::netName, "/elsewhere/other.net");
  EXPECT_EQ(tes::module(c).ipP[0], tes::kNoLink);
  EXPECT_EQ(module_Count(), 2);

  EXPECT_EQ(tes::undo_Last(), 0);
  ASSERT_EQ(module_Count(), 3);
  // The module returns to its old slot in the middle, which the links checked below depend on.
  EXPECT_EQ(tes::module(1).t, 73);
  EXPECT_EQ(tes::module(1).wvals[1], 7);
  EXPECT_EQ(tes::module(1).ipP[0], tes::make_Link(0, 0));
  EXPECT_EQ(tes::module(2).ipP[0], tes::make_Link(1, 0));
  EXPECT_STREQ(tes::netName.data(), "/somewhere/mine.net");
  EXPECT_TRUE(box_Texts().empty());
  // Reading the snapshot recorded nothing.
  EXPECT_EQ(tes::undo_Last(), -1);

  tes::undo_DeleteFiles();
  EXPECT_FALSE(std::filesystem::exists(tes::undo_SnapshotPath(0)));
}

TEST_F(UndoJournalTest, UndoingAControlChangeRecordsNoNewStep) {
  const int s = tes::create_Module(10, 50, 5, 0);
  tes::undo_Reset();
  const plat::Hwnd cycle = tes::module(s).wids[3];
  ASSERT_EQ(tes::widget_Letter(cycle), 'C');
  // A user change from 0 to 42, reported to the module window.
  tes::prevValue = {0, 0};
  // Storing the word does not tell the module; the command sent next does, and it updates wvals
  // and records the step.
  plat::set_WindowWord(cycle, 8, 42);
  plat::send_Message(tes::module(s).wids[0], plat::msg::Command, tes::kWidgetId, plat::make_LParam(cycle, 2));
  ASSERT_EQ(tes::module(s).wvals[0], 42);
  ASSERT_EQ(tes::undoJournal.next, 1);

  EXPECT_EQ(tes::undo_Last(), 0);
  // Delivers messages still waiting from the undo, so that a step recorded late would be seen in
  // the check of next.
  plat::pump_Messages();
  EXPECT_EQ(tes::spin_Value(cycle), 0);
  EXPECT_EQ(tes::module(s).wvals[0], 0);
  EXPECT_EQ(tes::undoJournal.next, 0);
  EXPECT_EQ(tes::undo_Last(), -1);
}

TEST_F(UndoJournalTest, BandAndSwitchChangesComeBack) {
  const int sq = tes::create_Module(10, 50, 32, 0);     // Square: Cycle, Band
  const int sync = tes::create_Module(200, 50, 33, 0);  // Syncopation: BitPanel
  tes::undo_Reset();
  const plat::Hwnd band = tes::module(sq).wids[5];
  const plat::Hwnd panel = tes::module(sync).wids[3];
  ASSERT_EQ(tes::widget_Letter(band), 'b');
  ASSERT_EQ(tes::widget_Letter(panel), 's');

  // The upper end comes first here, whereas band_Ends returns the lower one first: 70, 20 comes
  // back as 20, 70.
  tes::prevValue = {70, 20};
  tes::undo_Record("CChange", band, 'b');
  // The 32 switches are split into low word and high word, giving 0xABCD1234. The cast is needed
  // because 0xABCD does not fit a signed 16-bit number.
  tes::prevValue = {0x1234, static_cast<std::int16_t>(0xABCD)};
  tes::undo_Record("CChange", panel, 's');
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(panel)), 0xABCD1234u);
  EXPECT_EQ(tes::undo_Last(), 0);
  EXPECT_EQ(tes::band_Ends(band), (std::array<int, 2>{20, 70}));
}

TEST_F(UndoJournalTest, MoveIsTakenBackThroughTheWindow) {
  const int s = tes::create_Module(40, 60, 5, 0);
  const plat::Hwnd w = tes::module(s).wids[0];
  const plat::Rect before = plat::window_RectInParent(w);
  tes::undo_Reset();
  // The module window records the raw offsets, the vertical one plus 20.
  plat::move_Window(w, before.left + 25, before.top - 7, before.width(), before.height(), true);
  // The recorded pair is 25 and 13; taking the 20 off again gives the real vertical move of -7.
  tes::undo_Record("MoveModule", w, 25, -7 + 20);
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(plat::window_RectInParent(w), before);
}

TEST_F(UndoJournalTest, NothingIsRecordedWhileOffOrWhileReading) {
  tes::undo_SetOff(true);
  tes::undo_Record("CreateModule", 3);
  tes::undo_SetOff(false);
  EXPECT_EQ(tes::undo_Last(), -1);

  // Loading a network leaves no steps of its own behind.
  const int a = tes::create_Module(10, 50, 5, 0);
  const int b = tes::create_Module(150, 50, 74, 0);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
  const std::string path = home->file("n.net");
  ASSERT_EQ(tes::write_Network(path.c_str()), 0);
  tes::undo_Reset();
  tes::undo_Record("ReadNet");
  // Reading makes a connection, which would normally be recorded. The journal must still hold just
  // the ReadNet step, and recording must be on again afterwards.
  tes::read_Network(path.c_str());
  EXPECT_EQ(tes::undoJournal.next, 1);
  EXPECT_FALSE(tes::undoJournal.off);
}

TEST_F(UndoJournalTest, TableThatCannotBeHadIsReported) {
  // The table from the set-up has to go first, so that undo_Init really asks for memory.
  tes::undo_Free();
  plat::mem_FailNext(1);
  EXPECT_EQ(tes::undo_Init(), 4);
  // Clears the arranged failure, so the second attempt shows that a failed one can be followed by
  // a good one.
  plat::mem_FailNext(0);
  EXPECT_EQ(tes::undo_Init(), 0);
}

}  // namespace
