// Caption clicks select modules; the main timer fades the highlight out.
#include "workspace_fixture.h"

namespace {

using namespace wstest;

class Selection : public WorkspaceTest {};

TEST_F(Selection, ControlClicksCollectAtMost32Modules) {
  std::vector<int> slots;
  for (int i = 0; i < 33; ++i) slots.push_back(make(10 + (i % 7) * 100, 90 + (i / 7) * 120, TypeMidiPatch));
  caption_Click(slots[0], 20);
  ASSERT_EQ(tes::selCount, 1);
  tes::ctrlDown = true;
  for (int i = 1; i < 33; ++i) caption_Click(slots[i], 20);
  caption_Click(slots[5], 20);  // already listed
  EXPECT_EQ(tes::selCount, 32);
  EXPECT_EQ(tes::current_Module(), slots[0]);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(tes::selList[i], slots[i]);
  EXPECT_FALSE(tes::is_Selected(slots[32]));
  EXPECT_EQ(tes::selFlash, tes::kSelFlashTicks);

  // Without Control a click starts a new selection.
  tes::ctrlDown = false;
  tes::moveByScroll = true;
  caption_Click(slots[32], 20);
  EXPECT_EQ(tes::selCount, 1);
  EXPECT_EQ(tes::current_Module(), slots[32]);
  EXPECT_FALSE(tes::moveByScroll);
  EXPECT_TRUE(journal().empty());  // a click without a move journals nothing
}

TEST_F(Selection, HighlightFadesWithTheTicksAndEndsTheSelection) {
  const int a = make(100, 200, TypeConstant);
  const int b = make(300, 300, TypeConstant);
  caption_Click(a, 20);
  tes::ctrlDown = true;
  caption_Click(b, 20);
  ASSERT_EQ(tes::selCount, 2);

  tes::tick_Selection();
  EXPECT_EQ(tes::selFlash, 30);
  // Red and green 8 x 30, blue 10, just above and below each window.
  for (int slot : {a, b}) {
    const tes::ModuleRecord& r = rec(slot);
    EXPECT_EQ(plat::window_Pixel(tes::hWndDog, (r.x0 + r.x1) / 2, r.y0 - 1), plat::rgb(240, 240, 10));
    EXPECT_EQ(plat::window_Pixel(tes::hWndDog, (r.x0 + r.x1) / 2, r.y1 + 1), plat::rgb(240, 240, 10));
  }
  for (int i = 0; i < 29; ++i) tes::tick_Selection();
  EXPECT_EQ(tes::selFlash, 1);
  EXPECT_EQ(tes::selCount, 2);
  EXPECT_EQ(plat::window_Pixel(tes::hWndDog, (rec(a).x0 + rec(a).x1) / 2, rec(a).y0 - 1), plat::rgb(8, 8, 10));
  tes::tick_Selection();
  EXPECT_EQ(tes::selFlash, 0);
  EXPECT_EQ(tes::selCount, 0);
  EXPECT_EQ(tes::current_Module(), -1);
}

}  // namespace
