// Module windows moved by scrolling, by a caption drag of the selection and
// by the program; the records and port buttons follow.
#include "workspace_fixture.h"

namespace {

using namespace wstest;

class Moves : public WorkspaceTest {
 protected:
  void select(std::initializer_list<int> slots) {
    bool first = true;
    for (int s : slots) {
      tes::ctrlDown = !first;
      caption_Click(s, 20);
      first = false;
    }
    tes::ctrlDown = false;
  }
};

TEST_F(Moves, PageScrollShiftsEveryWindowAndRecordOnceWithoutJournal) {
  int lo = 0, hi = 0;
  plat::scroll_GetRange(tes::hWndDog, plat::Bar::Vertical, &lo, &hi);
  EXPECT_EQ(lo, -2000);
  EXPECT_EQ(hi, 2000);

  const int a = make(100, 300, TypeConstant);
  const int b = make(300, 300, TypeConstant);
  const int c = make(500, 400, TypeImmunity);
  select({a, c});
  const auto before = journal().size();
  std::vector<std::vector<plat::Rect>> places0;
  std::vector<std::array<int, 4>> corners0;
  for (int s : {a, b, c}) {
    places0.push_back(places(s));
    corners0.push_back(corners(s));
  }

  plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::PageDown, 0);
  plat::send_Message(tes::hWndDog, plat::msg::HScroll, plat::sb::PageUp, 0);
  int i = 0;
  for (int s : {a, b, c}) {
    EXPECT_EQ(places(s), shifted(places0[i], 100, -100)) << "slot " << s;
    EXPECT_EQ(corners(s), corners_Shifted(corners0[i], 100, -100)) << "slot " << s;
    ++i;
  }
  EXPECT_EQ(journal().size(), before);
  EXPECT_EQ(tes::scrollY, 100);
  EXPECT_EQ(tes::scrollX, -100);
  EXPECT_EQ(plat::scroll_GetPos(tes::hWndDog, plat::Bar::Vertical), 100);
  EXPECT_EQ(plat::scroll_GetPos(tes::hWndDog, plat::Bar::Horizontal), -100);

  // A move of the current module after scrolling takes the selection and
  // the ports along again, and is journalled.
  const tes::ModuleRecord& r = rec(a);
  const auto aPlaces = places(a), bPlaces = places(b), cPlaces = places(c);
  plat::move_Window(window(a), r.x0 + 3, r.y0 + 4, r.x1 - r.x0, r.y1 - r.y0, false);
  EXPECT_EQ(places(a), shifted(aPlaces, 4, 4));
  EXPECT_EQ(places(c), shifted(cPlaces, 4, 4));
  EXPECT_EQ(places(b), bPlaces);
  EXPECT_EQ(journal().size(), before + 2);
}

TEST_F(Moves, ScrollOffsetStaysWithinTheBarsRange) {
  const int a = make(100, 300, TypeConstant);
  const auto corners0 = corners(a);
  for (int i = 0; i < 25; ++i) plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::PageDown, 0);
  plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::LineDown, 0);
  EXPECT_EQ(tes::scrollY, 2000);
  EXPECT_EQ(corners(a), corners_Shifted(corners0, 0, -2000));

  // Dragging the thumb back scrolls by the difference, live.
  plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::ThumbTrack, 500);
  EXPECT_TRUE(tes::thumbTracking);
  EXPECT_EQ(tes::scrollY, 500);
  EXPECT_EQ(corners(a), corners_Shifted(corners0, 0, -500));
  plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::ThumbPosition, 500);
  EXPECT_FALSE(tes::thumbTracking);
  EXPECT_EQ(tes::scrollY, 500);
  plat::send_Message(tes::hWndDog, plat::msg::VScroll, plat::sb::LineUp, 0);
  EXPECT_EQ(tes::scrollY, 499);
  EXPECT_EQ(corners(a), corners_Shifted(corners0, 0, -499));
}

TEST_F(Moves, DraggingOneOfThreeSelectedMovesAllAndJournalsEachOnce) {
  const int a = make(100, 300, TypeConstant);
  const int b = make(300, 300, TypeImmunity);
  const int c = make(500, 400, TypeConstant);
  const int other = make(100, 550, TypeConstant);
  select({a, b, c});
  ASSERT_EQ(tes::selCount, 3);
  std::vector<std::vector<plat::Rect>> places0;
  std::vector<std::array<int, 4>> corners0;
  for (int s : {a, b, c, other}) {
    places0.push_back(places(s));
    corners0.push_back(corners(s));
  }
  const auto before = journal().size();

  // With Control held (a plain press would select b alone), press on b's
  // caption, drag in two steps, release: 45 right, 50 down.
  const plat::Rect outer = plat::window_RectInParent(window(b));
  const int px = outer.left + 20, py = outer.top + 8;
  tes::ctrlDown = true;
  plat::sim_NcMouseDown(window(b), 20, 8);
  pump();
  plat::sim_MouseMove(tes::hWndDog, px + 30, py + 40);
  pump();
  plat::sim_MouseMove(tes::hWndDog, px + 45, py + 50);
  pump();
  plat::sim_MouseUp(tes::hWndDog, px + 45, py + 50);
  pump();
  tes::ctrlDown = false;
  ASSERT_EQ(tes::selCount, 3);

  int i = 0;
  for (int s : {a, b, c}) {
    EXPECT_EQ(places(s), shifted(places0[i], 45, 50)) << "slot " << s;
    EXPECT_EQ(corners(s), corners_Shifted(corners0[i], 45, 50)) << "slot " << s;
    ++i;
  }
  EXPECT_EQ(places(other), places0[3]);
  EXPECT_EQ(corners(other), corners0[3]);

  // One step per module for the whole drag, in selection order.
  const auto entries = journal();
  ASSERT_EQ(entries.size(), before + 3);
  i = 0;
  for (int s : {a, b, c}) {
    const tes::UndoEntry& e = entries[before + i++];
    EXPECT_EQ(e.op, tes::UndoMoveModule);
    EXPECT_EQ(e.a1, window(s));
    EXPECT_EQ(e.a2, 45);
    EXPECT_EQ(e.a3, 70);
  }

  // Undoing the three steps puts each module back, alone, with its ports.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(tes::undo_Last(), 1);
  i = 0;
  for (int s : {a, b, c}) {
    EXPECT_EQ(places(s), places0[i]) << "slot " << s;
    EXPECT_EQ(corners(s), corners0[i]) << "slot " << s;
    ++i;
  }
}

TEST_F(Moves, ResizeKeepsTheOriginAndSetsTheFarCorner) {
  const int a = make(100, 300, TypeConstant);
  const tes::ModuleRecord& r = rec(a);
  const int x0 = r.x0, y0 = r.y0;
  const plat::Rect outer = plat::window_RectInParent(window(a));
  plat::move_Window(window(a), outer.left, outer.top, 120, 90, false);
  // The client area is 2 narrower and 21 lower than the window.
  EXPECT_EQ(corners(a), (std::array<int, 4>{x0, y0, x0 + 118, y0 + 69}));
}

}  // namespace
