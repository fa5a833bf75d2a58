// Behaviours Add to Juggle on prepared bulks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/module_store.h"
#include "engine/operators_add_juggle.h"
#include "engine/random.h"
#include "operator_fixture.h"

namespace optest {
namespace {

// Bulks hold one byte per element, so n is an element count; the expected values use this for
// silence ahead of or behind real data.
Bytes zeros(int n) { return Bytes(static_cast<std::size_t>(n), 0); }
// The first argument is taken by value and grown into the result, while the second is only read,
// so lastHalf can serve several rows.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row holds a test name, the fire function, the input and output port counts, the control
// values, the input bulks and the expected outputs. A row may list fewer bulks than it has ports,
// as the FitX rows do. `none` is an unconnected input and Bytes{} a connected but empty one. Add
// reads an unconnected first input as zeros and stops at 256 elements, which is why two data bytes
// are followed by 254 zeros there.
std::vector<Case> cases() {
  const Bytes thousand = iota(1000);
  // The Clip rows give their limits in percent: 50 percent of 1000 elements is index 500, exactly
  // where this half begins.
  const Bytes lastHalf(thousand.begin() + 500, thousand.end());
  // Some results need working out. AltTune with 24 steps turns 61 into 61 * 12 / 24 = 30.5, giving
  // note 30 and a bend of 128 + 64 = 192. With bias 60, input 59 lies half a semitone below it and
  // gives note 60 with bend 64. IScaleY multiplies by the wanted range over the input range
  // without first subtracting the minimum: 10, 20, 30 onto 0 to 100 has factor 5, hence 50, 100,
  // 150. A flat input counts as range 1, so 7 becomes 70.
  return {
      // Add
      {"AddClampsAt255", tes::fire_Add, 2, 1, {}, {Bytes{200, 10}, Bytes{100, 20}}, {{255, 30}}},
      {"AddShortSecondInput", tes::fire_Add, 2, 1, {}, {Bytes{1, 2, 3}, Bytes{1}}, {{2, 2, 3}}},
      {"AddFirstUnconnectedStopsAtBlock", tes::fire_Add, 2, 1, {}, {none, Bytes{5, 6}},
       {concat({5, 6}, zeros(254))}},
      // Alternate
      {"AlternateSizes420", tes::fire_Alternate, 4, 1, {}, {Bytes{1, 2, 3, 4}, Bytes{10, 11}, Bytes{}, none},
       {{1, 10, 2, 11, 3, 4}}},
      {"AlternateCutsAtFirstInput", tes::fire_Alternate, 4, 1, {}, {Bytes{1, 2}, Bytes{5, 6, 7, 8}, none, none},
       {{1, 5, 2, 6}}},
      {"AlternateFirstUnconnectedRunsOut", tes::fire_Alternate, 4, 1, {}, {none, Bytes{1, 2}, Bytes{5, 6, 7}, none},
       {{1, 5, 2, 6, 7}}},
      // AltTune
      {"AltTuneTwelveSteps", tes::fire_AltTune, 1, 2, W{12, 0}, {Bytes{60, 61}}, {{60, 61}, {128, 128}}},
      {"AltTuneQuarterTones", tes::fire_AltTune, 1, 2, W{24, 0}, {Bytes{61, 60}}, {{30, 30}, {192, 128}}},
      {"AltTuneZeroStepsCountsAsOne", tes::fire_AltTune, 1, 2, W{0, 0}, {Bytes{1}}, {{12}, {128}}},
      {"AltTuneBelowBias", tes::fire_AltTune, 1, 2, W{24, 60}, {Bytes{59}}, {{60}, {64}}},
      // And
      {"AndShortOnOffInput", tes::fire_And, 2, 1, {}, {Bytes{5, 6, 7}, Bytes{1, 0}}, {{5, 0, 0}}},
      // Arpeggiate
      {"ArpeggiateRestartsOnNewBase", tes::fire_Arpeggiate, 2, 1, W{0, 100},
       {Bytes{0, 4, 7}, Bytes{60, 60, 60, 60, 62, 62}}, {{60, 64, 67, 60, 62, 66}}},
      {"ArpeggiateSubset", tes::fire_Arpeggiate, 2, 1, W{34, 67}, {Bytes{0, 4, 7}, Bytes{60, 60}}, {{64, 64}}},
      {"ArpeggiateSinglePrecisionFraction", tes::fire_Arpeggiate, 2, 1, W{29, 30}, {iota(100), Bytes{1}}, {{29}}},
      {"ArpeggiateClamps", tes::fire_Arpeggiate, 2, 1, W{0, 100}, {Bytes{200}, Bytes{100}}, {{255}}},
      {"ArpeggiateEmptySectionStaysInPattern", tes::fire_Arpeggiate, 2, 1, W{100, 100}, {Bytes{9, 9}, Bytes{1, 1}},
       {{1, 1}}},
      // ChainLink
      {"ChainLinkSizes3021", tes::fire_ChainLink, 4, 1, {}, {Bytes{1, 2, 3}, Bytes{}, Bytes{7, 8}, Bytes{9}},
       {{1, 2, 3, 7, 8, 9}}},
      {"ChainLinkPastLargestBulk", tes::fire_ChainLink, 4, 1, {},
       {Bytes(10000, 1), Bytes(10000, 2), Bytes(10000, 3), Bytes(10000, 4)}, {{}}},
      // Clip
      {"ClipClipOn8", tes::fire_Clip, 1, 1, W{1, 25, 75}, {iota(8)}, {{2, 3, 4, 5}}},
      {"ClipPaddOn8", tes::fire_Clip, 1, 1, W{2, 25, 75}, {iota(8)}, {{0, 0, 2, 3, 4, 5, 0, 0}}},
      {"ClipNoneOn8", tes::fire_Clip, 1, 1, W{0, 25, 75}, {iota(8)}, {iota(8)}},
      {"ClipClipOn1000", tes::fire_Clip, 1, 1, W{1, 50, 100}, {thousand}, {lastHalf}},
      {"ClipPaddOn1000", tes::fire_Clip, 1, 1, W{2, 50, 100}, {thousand}, {concat(zeros(500), lastHalf)}},
      {"ClipEmptyInput", tes::fire_Clip, 1, 1, W{0, 0, 100}, {Bytes{}}, {{}}},
      // Delay
      {"DelayThree", tes::fire_Delay, 1, 1, W{3}, {Bytes{5, 6}}, {{0, 0, 0, 5, 6}}},
      {"DelayHandEditedNegative", tes::fire_Delay, 1, 1, W{-5}, {Bytes{5, 6}}, {{5, 6}}},
      {"DelayUnconnected", tes::fire_Delay, 1, 1, W{3}, {none}, {{0, 0, 0}}},
      // DynSwitch
      {"DynSwitchPicks", tes::fire_DynSwitch, 3, 1, {}, {Bytes{1, 0, 1}, Bytes{10, 11, 12}, Bytes{20, 21, 22}},
       {{20, 11, 22}}},
      {"DynSwitchShortData", tes::fire_DynSwitch, 3, 1, {}, {Bytes{1, 1, 0}, Bytes{10, 11, 12}, Bytes{20}},
       {{20, 0, 12}}},
      {"DynSwitchNeedsAllInputs", tes::fire_DynSwitch, 3, 1, {}, {Bytes{1}, none, Bytes{20}}, {{}}},
      // Fade
      {"FadeIn", tes::fire_Fade, 1, 1, W{0, 0, 50}, {Bytes(10, 100)}, {{0, 20, 40, 60, 80, 100, 100, 100, 100, 100}}},
      {"FadeOut", tes::fire_Fade, 1, 1, W{1, 0, 50}, {Bytes(10, 100)}, {{100, 80, 60, 40, 20, 0, 0, 0, 0, 0}}},
      {"FadeInEmptyBand", tes::fire_Fade, 1, 1, W{0, 50, 50}, {Bytes(4, 9)}, {{0, 0, 9, 9}}},
      // FitX
      {"FitX4To8", tes::fire_FitX, 4, 4, W{8}, {Bytes{1, 2, 3, 4}}, {{1, 1, 2, 2, 3, 3, 4, 4}}},
      {"FitX8To4", tes::fire_FitX, 4, 4, W{4}, {iota(8, 1)}, {{1, 3, 5, 7}}},
      {"FitXZeroSize", tes::fire_FitX, 4, 4, W{0}, {Bytes{1, 2}}, {{}}},
      {"FitXPaths", tes::fire_FitX, 4, 4, W{2}, {Bytes{1, 2}, none, Bytes{5, 6, 7, 8}}, {{1, 2}, {}, {5, 7}, {}}},
      // Gap
      {"GapZeroZero", tes::fire_Gap, 1, 1, W{0, 0}, {Bytes{1, 2, 3}}, {{0, 2, 3}}},
      {"GapIncludesStop", tes::fire_Gap, 1, 1, W{25, 50}, {iota(8, 1)}, {{1, 2, 0, 0, 0, 6, 7, 8}}},
      // IClipX
      {"IClipXMiddle", tes::fire_IClipX, 1, 1, W{1, 3}, {iota(5, 1)}, {{2, 3}}},
      {"IClipXRightPastEnd", tes::fire_IClipX, 1, 1, W{1, 10}, {Bytes{1, 2, 3}}, {{2, 3}}},
      {"IClipXReversed", tes::fire_IClipX, 1, 1, W{3, 1}, {iota(5, 1)}, {{}}},
      {"IClipXLeftPastEnd", tes::fire_IClipX, 1, 1, W{5, 9}, {iota(5, 1)}, {{}}},
      // Invert
      {"Invert", tes::fire_Invert, 4, 4, {}, {Bytes{0, 255, 100}, none, Bytes{1}}, {{255, 0, 155}, {}, {254}, {}}},
      // IScaleY
      {"IScaleYKeepsMinimum", tes::fire_IScaleY, 4, 4, W{0, 100}, {Bytes{10, 20, 30}}, {{50, 100, 150}}},
      {"IScaleYFlatInput", tes::fire_IScaleY, 4, 4, W{0, 10}, {Bytes{7, 7}}, {{70, 70}}},
      {"IScaleYNarrowRange", tes::fire_IScaleY, 4, 4, W{50, 0}, {Bytes{0, 10}}, {{50, 51}}},
      {"IScaleYClamps", tes::fire_IScaleY, 4, 4, W{200, 300}, {Bytes{0, 1}}, {{200, 255}}},
      // IShiftXY
      {"IShiftXYOne", tes::fire_IShiftXY, 1, 1, W{1, 0}, {Bytes{1, 2, 3}}, {{3, 1, 2}}},
      {"IShiftXYMinusOne", tes::fire_IShiftXY, 1, 1, W{-1, 0}, {Bytes{1, 2, 3}}, {{2, 3, 1}}},
      {"IShiftXYUp", tes::fire_IShiftXY, 1, 1, W{0, 100}, {Bytes{200, 10}}, {{255, 110}}},
      // IZoomX
      {"IZoomXThree", tes::fire_IZoomX, 1, 1, W{3}, {Bytes{1, 2}}, {{1, 1, 1, 2, 2, 2}}},
      {"IZoomXOnce", tes::fire_IZoomX, 1, 1, W{1}, {Bytes{4, 5}}, {{4, 5}}},
      {"IZoomXUpToTheLargestBulk", tes::fire_IZoomX, 1, 1, W{10919}, {Bytes{7, 8, 9}},
       {[] {
         // Three elements times 10919 make 32757, which must still fit in a bulk. The row after
         // this one asks for 32 * 2000 = 64000 elements and expects an empty output instead of a
         // shortened one.
         Bytes b(10919, 7);
         b.insert(b.end(), 10919, 8);
         b.insert(b.end(), 10919, 9);
         return b;
       }()}},
      {"IZoomXPastLargestBulk", tes::fire_IZoomX, 1, 1, W{32}, {Bytes(2000, 1)}, {{}}},
      // Juggle
      {"JuggleOneSection", tes::fire_Juggle, 1, 1, W{1, 5, 0}, {iota(10, 1)}, {iota(10, 1)}},
      {"JuggleZeroSectionsCountsAsOne", tes::fire_Juggle, 1, 1, W{0, 5, 0}, {iota(10, 1)}, {iota(10, 1)}},
  };
}

// A separate fixture name gives this table its own test suite, while the checking itself is
// inherited from OperatorTable.
class AddToJuggle : public OperatorTable {};

TEST_P(AddToJuggle, Outputs) {
  check(GetParam());
}

// The row's name becomes part of the test name, so it must be unique within the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Table, AddToJuggle, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The controls are the current port, the enable switch and the mode, with mode 0 stepping forward.
// The step comes before the copy: starting at 4, the first fire moves to port 1 and outputs that
// input.
TEST_F(OperatorTest, AutoSwitchForwardWrapsFromFourToFirstInput) {
  prepare(4, 1, {Bytes{1}, Bytes{2, 2}, Bytes{3}, Bytes{4}}, W{4, 1, 0});
  run(tes::fire_AutoSwitch);
  EXPECT_EQ(out(0), Bytes{1});
  EXPECT_EQ(tes::module(kSlot).wvals[0], 1);
  // The first fire stored port 1 in the record. Reloading hands that value to the next fire, which
  // then steps on to 2.
  reload_Values();
  run(tes::fire_AutoSwitch);
  EXPECT_EQ(out(0), (Bytes{2, 2}));
  EXPECT_EQ(tes::module(kSlot).wvals[0], 2);
}

// Mode 1 steps backward, so port 1 wraps to 4. That input is unconnected and the output is empty,
// yet the control still shows 4, so the stepping does not skip unconnected ports.
TEST_F(OperatorTest, AutoSwitchBackWrapsToFourAndUnconnectedGivesEmpty) {
  prepare(4, 1, {Bytes{1}, Bytes{2}, Bytes{3}, none}, W{1, 1, 1});
  run(tes::fire_AutoSwitch);
  EXPECT_EQ(out(0), Bytes{});
  EXPECT_EQ(tes::module(kSlot).wvals[0], 4);
}

// With the second control at 0 nothing is copied, and the port stays at 2 instead of stepping to
// 3.
TEST_F(OperatorTest, AutoSwitchDisabledLeavesOutputEmptyAndControlAlone) {
  prepare(4, 1, {Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}, W{2, 0, 0});
  run(tes::fire_AutoSwitch);
  EXPECT_EQ(out(0), Bytes{});
  EXPECT_EQ(tes::module(kSlot).wvals[0], 2);
}

// Mode 2 picks at random. Each input holds its own port number as its single element, so the
// output alone tells which port was read and can be compared with the number shown in the control.
TEST_F(OperatorTest, AutoSwitchRandomPicksAnInputAndShowsIt) {
  for (std::uint16_t seed = 1; seed < 40; ++seed) {
    // Preparing anew for every seed puts the control back to 1, so no round depends on the pick of
    // the one before.
    prepare(4, 1, {Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}, W{1, 1, 2});
    tes::seed_Random(seed);
    run(tes::fire_AutoSwitch);
    const int p = tes::module(kSlot).wvals[0];
    // The range is asserted first because p is then narrowed to a byte for the comparison.
    ASSERT_GE(p, 1);
    ASSERT_LE(p, 4);
    EXPECT_EQ(out(0), Bytes{static_cast<std::uint8_t>(p)});
  }
}

// A port number far out of range is folded back onto the four ports: 102 % 4 is 2, and the forward
// step makes it 3.
TEST_F(OperatorTest, AutoSwitchHandEditedWhichoneStaysOnAPort) {
  prepare(4, 1, {Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}, W{102, 1, 0});
  run(tes::fire_AutoSwitch);
  EXPECT_EQ(tes::module(kSlot).wvals[0], 3);
  EXPECT_EQ(out(0), Bytes{3});
}

// Sections of two elements keep together; the same seed gives the same order.
TEST_F(OperatorTest, JuggleShufflesWholeSectionsRepeatably) {
  // The controls are the section count, the seed and the size mode. Eight elements in four
  // sections give the pairs 1 2, 3 4, 5 6 and 7 8.
  prepare(1, 1, {iota(8, 1)}, W{4, 77, 0});
  run(tes::fire_Juggle);
  // A copy is kept because the bulks are prepared again before the second fire.
  const Bytes first = out(0);
  ASSERT_EQ(first.size(), 8u);
  for (std::size_t k = 0; k < 8; k += 2) {
    EXPECT_EQ(first[k] % 2, 1) << "section starts at an odd value";
    EXPECT_EQ(first[k + 1], first[k] + 1) << "section kept together";
  }
  // Sorting the result must give back the input, which shows that no section was lost or copied
  // twice.
  Bytes sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, iota(8, 1));
  // The same seed, 77, is set again; the order has to come from it and not from whatever state the
  // first fire left behind.
  prepare(1, 1, {iota(8, 1)}, W{4, 77, 0});
  run(tes::fire_Juggle);
  EXPECT_EQ(out(0), first);
}

// With the last control at 1 the section sizes vary. Whatever sizes a seed yields, they must add
// up to the 50 input elements, and no kJunk marker may show up among the results, since the input
// holds only 1 to 50.
TEST_F(OperatorTest, JuggleVarSizeStaysWithinInput) {
  for (std::int16_t seed = 1; seed < 30; ++seed) {
    // Seven sections do not divide 50 evenly, so the remainder has to be dealt with for each seed.
    prepare(1, 1, {iota(50, 1)}, W{7, seed, 1});
    run(tes::fire_Juggle);
    const Bytes got = out(0);
    ASSERT_EQ(got.size(), 50u);
    for (const std::uint8_t x : got) EXPECT_NE(x, kJunk);
  }
}

}  // namespace
}  // namespace optest
