// Plot worlds: the pictures drawn into the picture widget and the axes
// sampled from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "control/module_fixture.h"
#include "engine/random.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "widgets/value_exchange.h"

using namespace tes;
using ctltest::Bytes;

namespace {

// Fires modules that draw a picture into their widget, reads the raw pixels back and compares them
// with values worked out in the test or with an earlier picture. For single dots, ramps and cones
// the test seeds the shared random generator as the world does and repeats its draws in the same
// order, so the expected shape is known before the module fires. The axis outputs are then checked
// as byte samples along one row and one column of that picture.
constexpr int TypeConeWorld = 4;
constexpr int TypeFractals = 8;
constexpr int TypeRainWorld = 23;
constexpr int TypeRampWorld = 25;
constexpr int kSide = 128;

// The raw 15-bit pixels of a module's picture.
struct Picture {
  // The loops in the methods below run to kSide, so they need a picture of at least 128 by 128
  // pixels.
  plat::Size size;
  std::vector<std::uint8_t> bits;

  int raw(int c, int r) const {
    // Rows follow each other without padding, two bytes per pixel with the low byte first.
    const std::size_t at = (static_cast<std::size_t>(r) * size.w + c) * 2;
    return bits[at] | (bits[at + 1] << 8);
  }
  // The five-bit level of each colour.
  int red(int c, int r) const { return (raw(c, r) >> 10) & 31; }
  int green(int c, int r) const { return (raw(c, r) >> 5) & 31; }
  int blue(int c, int r) const { return raw(c, r) & 31; }
  // Doubles the upper byte of the pixel, which holds the red level and the top two bits of green.
  // White 0x7FFF gives 127 x 2 = 254, and grey level 10, 0x294A, gives 41 x 2 = 82.
  std::uint8_t sample(int c, int r) const { return static_cast<std::uint8_t>((raw(c, r) >> 8) * 2); }
  bool all_Grey() const {
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c)
        if (red(c, r) != green(c, r) || red(c, r) != blue(c, r)) return false;
    return true;
  }
  bool all_Black() const {
    for (const std::uint8_t b : bits)
      if (b != 0) return false;
    return true;
  }
};

class PlotWorlds : public ctltest::ModuleTest {
 protected:
  int world(int type, std::initializer_list<std::int32_t> values) {
    const int slot = make(type);
    set_Values(slot, values);
    return slot;
  }

  // Copies the bits out of the widget's bitmap, so a picture kept from one fire can be compared
  // with that of the next.
  static Picture picture_Of(int slot) {
    const plat::Handle bitmap = bmp_Bitmap(module(slot).wids[3]);
    EXPECT_NE(bitmap, 0);
    Picture p{plat::bitmap_Size(bitmap), {}};
    // Two bytes per pixel: 128 x 128 needs 32768, and the read must fill exactly that many.
    p.bits.resize(static_cast<std::size_t>(p.size.w) * p.size.h * 2);
    EXPECT_EQ(plat::get_BitmapBits(bitmap, p.bits), p.bits.size());
    return p;
  }

  static Picture fired_Picture(int slot) {
    EXPECT_EQ(fire(slot), 0);
    return picture_Of(slot);
  }
};

TEST_F(PlotWorlds, TheSameSeedDrawsTheSamePicture) {
  struct Case {
    const char* name;
    int type;
    int countAt;  // values index of the count; the seed follows it
  };
  for (const Case& c : {Case{"cones", TypeConeWorld, 4}, Case{"ramps", TypeRampWorld, 4}}) {
    SCOPED_TRACE(c.name);
    const int slot = world(c.type, {0, 0, 64, 64});
    module(slot).wvals[c.countAt] = 30;
    module(slot).wvals[c.countAt + 1] = 5;
    const Picture first = fired_Picture(slot);
    EXPECT_EQ(first.size, (plat::Size{kSide, kSide}));
    // Two black pictures would match whatever the seed did, so the comparison below needs
    // something drawn.
    EXPECT_FALSE(first.all_Black());
    EXPECT_TRUE(first.all_Grey());
    // Draws from the generator in between change nothing: the world seeds it.
    for (int i = 0; i < 7; ++i) next_Random();
    EXPECT_EQ(fired_Picture(slot).bits, first.bits);
    module(slot).wvals[c.countAt + 1] = 6;
    const Picture other = fired_Picture(slot);
    EXPECT_NE(other.bits, first.bits);
    EXPECT_TRUE(other.all_Grey());
  }
}

TEST_F(PlotWorlds, RainWorldDotsAreGreyOrWhiteAtTheSamePlaces) {
  // The values from index 4 on are 300 dots, the Random choice and seed 17. Only the choice
  // changes between the two fires, so the dots must fall on the same pixels.
  const int slot = world(TypeRainWorld, {0, 0, 64, 64, 300, 0, 17});  // Random Yes
  const Picture grey = fired_Picture(slot);
  const Bytes greyAxis = output(slot, 0);
  module(slot).wvals[5] = 1;  // Random No
  const Picture white = fired_Picture(slot);
  const Bytes whiteAxis = output(slot, 0);

  int dots = 0;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      const bool lit = white.raw(c, r) != 0;
      EXPECT_EQ(grey.raw(c, r) != 0, lit) << c << "," << r;
      if (!lit) continue;
      ++dots;
      // Grey 87 and 255 in five bits a colour.
      EXPECT_EQ(grey.raw(c, r), (10 << 10) | (10 << 5) | 10);
      EXPECT_EQ(white.raw(c, r), 0x7FFF);
    }
  }
  // A dot covers four pixels, so 300 dots light up to 1200, fewer where they overlap.
  EXPECT_GT(dots, 300);
  // The axis samples of those greys: 82 and 254.
  ASSERT_EQ(greyAxis.size(), 256u);
  ASSERT_EQ(whiteAxis.size(), 256u);
  // An axis has two bytes for each of its 128 pixels, hence 256 samples.
  for (std::size_t i = 0; i < greyAxis.size(); ++i) {
    EXPECT_TRUE(greyAxis[i] == 0 || greyAxis[i] == 82) << i;
    EXPECT_EQ(whiteAxis[i], greyAxis[i] == 0 ? 0 : 254) << i;
  }
}

// Cuts the fraction off, and each call moves the shared generator on. The tests must therefore
// call it in the order in which the world draws, with the same limits.
int trunc_Rand(float lo, float hi) { return static_cast<int>(frand(lo, hi)); }

TEST_F(PlotWorlds, OneRainDotLandsWhereTheSeedSays) {
  // The world adds 19744 to the seed in its settings, and the draws must come before the fire,
  // which seeds the generator again. The dot is two pixels square, so a left edge of at most 126
  // keeps it inside the picture.
  seed_Random(17 + 19744);
  const int left = trunc_Rand(0, 126);
  const int top = trunc_Rand(0, 126);
  const int slot = world(TypeRainWorld, {0, 0, 64, 64, 1, 1, 17});
  const Picture p = fired_Picture(slot);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const bool inDot = c >= left && c < left + 2 && r >= top && r < top + 2;
      EXPECT_EQ(p.raw(c, r), inDot ? 0x7FFF : 0) << c << "," << r;
    }
}

TEST_F(PlotWorlds, OneRampStartsAtZeroAndChangesAcrossTheBar) {
  int directions[2] = {0, 0};
  for (const int seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    seed_Random(static_cast<std::uint16_t>(seed + 19744));
    const int left = trunc_Rand(0, 127);
    // The width is limited by the room left and by 60: from left 100 the limit is min(28, 60) =
    // 28. The order left, width, top, height, two greys and direction has to match the world's.
    const int right = left + trunc_Rand(5, static_cast<float>(std::min(128 - left, 60)));
    const int top = trunc_Rand(0, 127);
    const int bottom = top + trunc_Rand(5, static_cast<float>(std::min(128 - top, 60)));
    const int g1 = trunc_Rand(0, 255);
    const int g2 = trunc_Rand(0, 255);
    const bool across = trunc_Rand(0, 2) != 0;
    ++directions[across];
    // Only the difference of the two greys counts, since the ramp starts at zero and not at g1.
    const float slope = static_cast<float>(g2 - g1) / static_cast<float>(across ? right - left : bottom - top);

    const int slot = world(TypeRampWorld, {0, 0, 64, 64, 1, seed});
    const Picture p = fired_Picture(slot);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        int level = 0;
        if (c >= left && c < right && r >= top && r < bottom) {
          // The grey is cut to a whole number and then taken modulo 256, so falling ramps wrap:
          // slope -2 one pixel in gives -2, which becomes 254 and level 31. Slope 2.5 ten pixels
          // in gives 25, level 3.
          const long g = static_cast<long>((across ? c - left : r - top) * static_cast<double>(slope));
          level = static_cast<int>(g & 255) >> 3;
        }
        ASSERT_EQ(p.red(c, r), level) << c << "," << r;
      }
    destroy_Module(slot);
  }
  // Both kinds of bar were drawn.
  EXPECT_GT(directions[0], 0);
  EXPECT_GT(directions[1], 0);
}

TEST_F(PlotWorlds, OneConeIsBrightestAtItsCentre) {
  // Cones add 18432 to the seed, unlike rain and ramps. The draws are the centre, the peak grey
  // and the radius, in that order.
  seed_Random(8 + 18432);
  const int x = trunc_Rand(2, 126);
  const int y = trunc_Rand(2, 126);
  const int top = trunc_Rand(0, 255);
  const int n = trunc_Rand(2, 64);
  const int slot = world(TypeConeWorld, {0, 0, 64, 64, 1, 8});
  const Picture p = fired_Picture(slot);
  int brightest = 0;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      brightest = std::max(brightest, p.red(c, r));
      if (p.raw(c, r) != 0) {
        // One pixel of slack allows for the rounding of the circle's edge.
        EXPECT_LE(std::hypot(c - x, r - y), n + 1.0) << c << "," << r;
      }
    }
  EXPECT_GT(brightest, 0);
  // The peak grey has eight bits and the picture keeps five, so the limit is shifted down by
  // three.
  EXPECT_LE(brightest, top >> 3);
  // x and y are at least 2, so the pixel up and left of the centre lies inside the picture.
  EXPECT_GE(p.red(x - 1, y - 1), brightest - 1);
}

// Grey trunc(76.5 x m), taken modulo 256, as the picture keeps it.
int expected_Level(double m) { return static_cast<int>(static_cast<long>(76.5 * m) & 255) >> 3; }

// Both equations must show the same modulus after one iteration. Pixel (64, 0) is c = 1, grey 76,
// level 9. The far corner has modulus 2.81 and grey 214, so nothing wraps at 256 here.
TEST_F(PlotWorlds, FractalsWithOneIterationShowTheModulusOfC) {
  for (const int equation : {0, 1}) {
    SCOPED_TRACE(equation == 0 ? "Mandel2" : "Mandel3");
    const int slot = world(TypeFractals, {0, 0, 64, 64, equation, 1, 0, 0, 1});
    const Picture p = fired_Picture(slot);
    EXPECT_TRUE(p.all_Grey());
    // Zoom 1 from the origin: 2 / 128 per pixel.
    for (int v = 0; v < kSide; ++v) {
      for (int u = 0; u < kSide; ++u) {
        const double x = u * (2.0 / 128.0);
        const double y = v * (2.0 / 128.0);
        ASSERT_EQ(p.red(u, v), expected_Level(std::sqrt(x * x + y * y))) << u << "," << v;
      }
    }
  }
}

// At zoom 1 a pixel is 2 / 128 wide and at zoom 2 half of that, so pixel 20 and pixel 40 both
// stand for 0.3125. Testing that distance along each axis in turn would show the two parts being
// swapped.
TEST_F(PlotWorlds, FractalsRealPartRunsRightAndImaginaryPartDown) {
  struct Case {
    int zoom;
    int u, v;
    bool escapes;
  };
  // c = 0.3125 lies outside the set, 0.3125i inside it.
  const Case cases[] = {
      {1, 0, 0, false}, {1, 20, 0, true}, {1, 0, 20, false}, {1, 127, 127, true},
      {2, 40, 0, true}, {2, 0, 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " pixel " << c.u << "," << c.v);
    const int slot = world(TypeFractals, {0, 0, 64, 64, 0, 100, 0, 0, c.zoom});
    const Picture p = fired_Picture(slot);
    // Escaped points are at least grey 153 (level 19), bounded ones below.
    EXPECT_EQ(p.red(c.u, c.v) >= 19, c.escapes) << p.red(c.u, c.v);
    destroy_Module(slot);
  }
}

// Spells out which pixels are expected. With the picture shown 3 to the left, columns 0 to 2 are
// cut off and 125 remain from column 3. A point beside the picture empties only the axis that
// would run through it.
struct AxisCase {
  const char* name;
  int originX, originY, pointX, pointY;
  int xFirst, xPixels;  // picture pixels of output 0 (row pointY - originY); 0 pixels: empty
  int yFirst, yPixels;  // picture pixels of output 1 (column pointX - originX)
};

TEST_F(PlotWorlds, AxesRunThroughThePickedPoint) {
  const AxisCase cases[] = {
      {"picked point (10, 20)", 0, 0, 10, 20, 0, 128, 0, 128},
      {"picture shown 5 pixels right", 5, 0, 15, 20, 0, 123, 0, 128},
      {"picture shown 3 left and 4 down", -3, 4, 7, 24, 3, 125, 0, 124},
      {"point right of the picture", 0, 0, 200, 20, 0, 128, 0, 0},
      {"point above the picture", 0, 0, 10, -1, 0, 0, 0, 128},
  };
  const int slot = world(TypeConeWorld, {0, 0, 0, 0, 60, 11});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_Values(slot, {c.originX, c.originY, c.pointX, c.pointY});
    const Picture p = fired_Picture(slot);
    // Turns the picked point into picture coordinates: 15 - 5 and 7 + 3 are both 10, so the first
    // three cases run through the same pixel.
    const int px = c.pointX - c.originX;
    const int py = c.pointY - c.originY;
    Bytes x, y;
    // Each pixel gives two equal samples, so 123 pixels make 246 bytes. For an empty axis the loop
    // does not run, which keeps a coordinate such as 200 from being used as an index.
    for (int i = c.xFirst; i < c.xFirst + c.xPixels; ++i) x.insert(x.end(), 2, p.sample(i, py));
    for (int i = c.yFirst; i < c.yFirst + c.yPixels; ++i) y.insert(y.end(), 2, p.sample(px, i));
    EXPECT_EQ(output(slot, 0), x);
    EXPECT_EQ(output(slot, 1), y);
  }
  // The picture is not flat, so the rows compared above say something.
  const Picture p = picture_Of(slot);
  int distinct = 0;
  // Counts the changes between neighbouring samples in row 20, the row used by the first three
  // cases.
  for (int c = 1; c < kSide; ++c) distinct += p.sample(c, 20) != p.sample(c - 1, 20);
  EXPECT_GT(distinct, 3);
}

TEST_F(PlotWorlds, TheWidgetShowsTheNewPicture) {
  const int slot = world(TypeConeWorld, {0, 0, 0, 0, 40, 3});
  const plat::Hwnd widget = module(slot).wids[3];
  const Picture p = fired_Picture(slot);
  plat::update_Window(widget);
  plat::pump_Messages();
  int checked = 0;
  // Steps of 10 from 1 miss the pointer lines at 64.
  for (int r = 1; r < kSide; r += 10) {
    for (int c = 1; c < kSide; c += 10) {
      const plat::Color shown = plat::window_Pixel(widget, c, r);
      // Compares only black with not black, so the exact shade on the screen is not tested.
      EXPECT_EQ(shown != plat::rgb(0, 0, 0), p.raw(c, r) != 0) << c << "," << r;
      ++checked;
    }
  }
  // The steps 1, 11 and so on to 121 make 13 each way, 169 points in all.
  EXPECT_GT(checked, 150);
}

TEST_F(PlotWorlds, AModuleWithoutItsPictureStillGivesItsAxes) {
  const int slot = world(TypeRampWorld, {0, 0, 10, 20, 50, 9});
  const Picture shown = fired_Picture(slot);
  const Bytes x = output(slot, 0);
  const plat::Hwnd widget = module(slot).wids[3];
  // The handle is taken out of the record only for this fire and put back before picture_Of needs
  // it. The outputs must still come, while the bitmap in the widget stays as the first fire left
  // it.
  module(slot).wids[3] = 0;
  ASSERT_EQ(fire(slot), 0);
  module(slot).wids[3] = widget;
  EXPECT_EQ(output(slot, 0), x);
  EXPECT_EQ(output(slot, 1).size(), 256u);
  EXPECT_EQ(picture_Of(slot).bits, shown.bits);
}

}  // namespace
