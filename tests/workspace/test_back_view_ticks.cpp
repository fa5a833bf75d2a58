// A click at the right end of a caption turns the module window over for a
// number of main timer ticks.
#include "workspace_fixture.h"

namespace {

using namespace wstest;

class BackViewTicks : public WorkspaceTest {
 protected:
  // Ticks until the module window shows again (at most 30).
  static int ticks_Hidden(int slot) {
    int n = 0;
    while (!plat::is_Visible(window(slot)) && n < 30) {
      tes::tick_BackView();
      ++n;
    }
    return n;
  }
  static int width(int slot) { return plat::window_RectInParent(window(slot)).width(); }
};

TEST_F(BackViewTicks, RightEndOfTheCaptionHidesForTwentyTicksOrTenWithoutPorts) {
  const int withPorts = make(200, 300, TypeToKey);
  const int noPorts = make(450, 300, TypeMidiPatch);
  caption_Click(noPorts, 20);
  ASSERT_EQ(tes::selFlash, tes::kSelFlashTicks);

  caption_Click(withPorts, width(withPorts) - 5);
  EXPECT_FALSE(plat::is_Visible(window(withPorts)));
  EXPECT_EQ(tes::flipModule, withPorts + 1);
  EXPECT_EQ(tes::flipSide, 0);
  EXPECT_EQ(tes::selFlash, 0);
  EXPECT_EQ(tes::flipRect, plat::window_RectInParent(window(withPorts)));
  // The control side is painted where the window was: blue under the strip.
  EXPECT_EQ(plat::window_Pixel(tes::hWndDog, tes::flipRect.left + 2, tes::flipRect.bottom - 3),
            plat::rgb(0, 0, 255));
  for (int i = 0; i < 9; ++i) tes::tick_BackView();
  EXPECT_EQ(tes::flipSide, 0);
  tes::tick_BackView();
  EXPECT_EQ(tes::flipSide, 1);
  EXPECT_EQ(plat::window_Pixel(tes::hWndDog, tes::flipRect.left + 2, tes::flipRect.bottom - 3),
            plat::rgb(90, 0, 15));
  EXPECT_FALSE(plat::is_Visible(window(withPorts)));
  EXPECT_EQ(ticks_Hidden(withPorts), 10);  // 20 in all
  EXPECT_EQ(tes::flipModule, 0);

  caption_Click(noPorts, width(noPorts) - 1);
  EXPECT_EQ(tes::flipModule, noPorts + 1);
  EXPECT_EQ(ticks_Hidden(noPorts), 10);
  EXPECT_EQ(tes::flipModule, 0);

  // Just left of the zone the click selects.
  tes::selCount = 0;
  caption_Click(noPorts, width(noPorts) - 20);
  EXPECT_TRUE(plat::is_Visible(window(noPorts)));
  EXPECT_EQ(tes::current_Module(), noPorts);
}

TEST_F(BackViewTicks, ClicksOnTheBackgroundShortenEachSide) {
  const int slot = make(200, 300, TypeToKey);
  caption_Click(slot, width(slot) - 10);
  for (int i = 0; i < 3; ++i) tes::tick_BackView();
  plat::sim_MouseDown(tes::hWndDog, 600, 50);
  plat::sim_MouseUp(tes::hWndDog, 600, 50);
  pump();
  EXPECT_EQ(tes::flipTicks, 11);
  tes::tick_BackView();
  EXPECT_EQ(tes::flipSide, 1);
  plat::sim_MouseDown(tes::hWndDog, 600, 50);
  plat::sim_MouseUp(tes::hWndDog, 600, 50);
  pump();
  EXPECT_EQ(tes::flipTicks, 1);
  EXPECT_EQ(ticks_Hidden(slot), 1);
  // While one module is turned over, another one is not.
  const int other = make(450, 300, TypeToKey);
  caption_Click(slot, width(slot) - 10);
  caption_Click(other, width(other) - 10);
  EXPECT_EQ(tes::flipModule, slot + 1);
  EXPECT_TRUE(plat::is_Visible(window(other)));
}

}  // namespace
