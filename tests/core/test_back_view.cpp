// The back view of a module: its annotations painted over its place.
#include <gtest/gtest.h>

#include "core/annotations.h"
#include "core_fixture.h"

namespace {

using coretest::CoreTest;

class BackView : public CoreTest {
 protected:
  bool paint(int slot, int mode) {
    const plat::Dc dc = plat::get_Dc(tes::hWndDog);
    const bool close = tes::paint_Annotations(dc, slot, mode, panel);
    plat::release_Dc(tes::hWndDog, dc);
    return close;
  }
  static plat::Color pixel(int x, int y) { return plat::window_Pixel(tes::hWndDog, x, y); }
  // Whether any pixel of the area has the colour.
  static bool has(plat::Rect area, plat::Color color) {
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        if (pixel(x, y) == color) return true;
      }
    }
    return false;
  }
  const plat::Rect panel{100, 100, 300, 300};
  static constexpr plat::Color kWhite = plat::rgb(255, 255, 255);
  static constexpr plat::Color kBlack = plat::rgb(0, 0, 0);
};

TEST_F(BackView, ControlSide) {
  const int slot = tes::create_Module(400, 400, 5, 1);  // Constant: "Value"
  EXPECT_FALSE(paint(slot, tes::BackViewControls));
  EXPECT_EQ(pixel(290, 290), plat::rgb(0, 0, 255));
  EXPECT_EQ(pixel(290, 110), kWhite);                    // the strip
  EXPECT_TRUE(has({103, 102, 160, 118}, kBlack));        // title "Constant"
  EXPECT_TRUE(has({105, 123, 160, 140}, kWhite));        // "Value"
  EXPECT_FALSE(has({105, 145, 160, 170}, kWhite));       // nothing below it
}

TEST_F(BackView, PortSide) {
  const int slot = tes::create_Module(400, 400, 72, 1);  // ToKey: "Detuned Data" in, "In-Key Data" out
  EXPECT_FALSE(paint(slot, tes::BackViewPorts));
  EXPECT_EQ(pixel(200, 290), plat::rgb(90, 0, 15));
  // y = top + (height - 25) / 2 + 17 - 18; inputs end at the left edge,
  // outputs at the right edge, 3 pixels a character.
  EXPECT_TRUE(has({64, 186, 100, 202}, kWhite));
  EXPECT_TRUE(has({267, 186, 300, 202}, kWhite));
  EXPECT_FALSE(has({110, 130, 260, 180}, kWhite));  // no control labels here
}

TEST_F(BackView, SeveralPiecesOneBelowTheOther) {
  const int slot = tes::create_Module(400, 400, 36, 1);  // Add: "This input;Plus This"
  EXPECT_FALSE(paint(slot, tes::BackViewControls));  // no controls, nothing to close for
  EXPECT_FALSE(paint(slot, tes::BackViewPorts));
  // n = 1: the first piece at y = 100 + 87 + 17 - 18 = 186, the second 18 lower.
  EXPECT_TRUE(has({40, 186, 100, 200}, kWhite));
  EXPECT_TRUE(has({40, 204, 100, 218}, kWhite));
}

TEST_F(BackView, UnlabelledFirstEntryClosesAtOnce) {
  const int comments = tes::create_Module(400, 400, 3, 1);
  EXPECT_TRUE(paint(comments, tes::BackViewControls));
  EXPECT_FALSE(paint(comments, tes::BackViewPorts));  // no ports: nothing in range
  const int throttle = tes::create_Module(400, 600, 71, 1);  // labelled first control
  EXPECT_FALSE(paint(throttle, tes::BackViewControls));
  EXPECT_TRUE(paint(250, tes::BackViewControls));  // a free slot has nothing to show
}

}  // namespace
