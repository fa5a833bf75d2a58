// Behaviours KBFit to Transpose on prepared bulks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/operators_kbfit_transpose.h"
#include "operator_fixture.h"

namespace optest {
namespace {

// ToKey in C major (Key's Note 3), row 0, range note 60 to 72.
W toKey(std::int16_t mode) { return W{0, 3, mode, 36, 48}; }

// The columns are those of the other operator table. KBFit maps a byte onto keys counted from note
// 24: 255 * 12 / 256 is 11, giving 35, and 128 gives 30. Scale in stretch mode multiplies first
// and then subtracts the lower limit: the band 25 to 75 percent doubles, so 100 becomes 200 - 64 =
// 136. A flat band counts as 1 percent wide, so 2 becomes 200 - 128 = 72.
std::vector<Case> cases() {
  // ToKey first maps 128 to 60 + 6 = 66, which C major lowers to 65 and A major keeps. Smooth
  // averages forward over the bin and uses fewer elements at the end: 3, 6, 9, 12 with bin 3 ends
  // in (9 + 12) / 2 = 10 and then 12. RevSlice fills a partial last bin with zeros: of six
  // elements, the second bin of four reverses to 0, 0, 6, 5, and its first two places are all that
  // is output.
  return {
      // KBFit
      {"KBFitSqueezesIntoRange", tes::fire_KBFit, 4, 4, W{0, 12, 0}, {Bytes{0, 255, 128}}, {{24, 35, 30}}},
      {"KBFitSwappedKeysZeroPassthru", tes::fire_KBFit, 4, 4, W{12, 0, 1}, {none, Bytes{0, 128}}, {{}, {0, 30}}},
      // Mix
      {"MixTopOnlyWithLongerBottom", tes::fire_Mix, 2, 1, W{10}, {Bytes{10, 20, 30, 40}, iota(8, 1)},
       {{10, 20, 30, 40, 0, 0, 0, 0}}},
      {"MixEven", tes::fire_Mix, 2, 1, W{0}, {Bytes{100, 200}, Bytes{100, 100}}, {{100, 150}}},
      {"MixBottomOnly", tes::fire_Mix, 2, 1, W{-10}, {Bytes{9}, Bytes{7, 8}}, {{7, 8}}},
      {"MixNeedsBothInputs", tes::fire_Mix, 2, 1, W{0}, {Bytes{1}, none}, {{}}},
      // Modulate
      {"ModulateConstantMidCopies", tes::fire_Modulate, 2, 1, W{100}, {Bytes{1, 2, 3, 4}, Bytes{128, 128, 128, 128}},
       {{1, 2, 3, 4}}},
      {"ModulateZeroAmplitudeCopies", tes::fire_Modulate, 2, 1, W{0}, {Bytes{1, 2, 3, 4}, Bytes{0, 255, 0, 255}},
       {{1, 2, 3, 4}}},
      {"ModulateFullSpeedDoubles", tes::fire_Modulate, 2, 1, W{100}, {Bytes{1, 2, 3, 4}, Bytes{255, 255, 255, 255}},
       {{1, 1, 2, 2, 3, 3, 4, 4}}},
      {"ModulateStandstillIsEmpty", tes::fire_Modulate, 2, 1, W{100}, {Bytes{1, 2, 3}, Bytes{0, 0, 0}}, {{}}},
      {"ModulateShortModulator", tes::fire_Modulate, 2, 1, W{100}, {Bytes{1, 2, 3}, Bytes{128}}, {{1}}},
      {"ModulateNeedsBothInputs", tes::fire_Modulate, 2, 1, W{100}, {Bytes{1, 2}, none}, {{}}},
      // Multiply
      {"MultiplyIdentity", tes::fire_Multiply, 2, 1, W{100, 0}, {Bytes{10, 200}, Bytes{255, 255}}, {{10, 200}}},
      {"MultiplyClamps", tes::fire_Multiply, 2, 1, W{200, 128}, {Bytes{255, 0}, Bytes{255, 255}}, {{255, 0}}},
      {"MultiplyFirstUnconnectedStopsAtBlock", tes::fire_Multiply, 2, 1, W{100, 128}, {none, Bytes{255}},
       {[] {
         // Multiply scales the distance from the bias, here 128, and adds the bias again. Where
         // the second input has run out the factor is 0, so only the bias is left.
         Bytes b(256, 128);
         // The first element has the full factor 255, so the unconnected input's 0 comes back
         // unchanged: (0 - 128) * 1 + 128 = 0.
         b[0] = 0;
         return b;
       }()}},
      {"MultiplyShortFactor", tes::fire_Multiply, 2, 1, W{100, 0}, {Bytes{10, 20}, Bytes{255}}, {{10, 0}}},
      // RandBlanks
      {"RandBlanksConstSize", tes::fire_RandBlanks, 1, 1, W{2, 1, 0}, {iota(8, 1)}, {{1, 2, 0, 0, 5, 6, 0, 0}}},
      {"RandBlanksZeroSectionEnds", tes::fire_RandBlanks, 1, 1, W{0, 1, 0}, {iota(4, 1)}, {{1, 0, 3, 0}}},
      // Repeat
      {"RepeatTwice", tes::fire_Repeat, 4, 4, W{2}, {Bytes{1, 2, 3}, Bytes{9}}, {{1, 2, 3, 1, 2, 3}, {9, 9}}},
      {"RepeatNoneAndNegative", tes::fire_Repeat, 2, 2, W{-3}, {Bytes{1, 2, 3}, Bytes{9}}, {{}, {}}},
      {"RepeatUpToTheLargestBulk", tes::fire_Repeat, 1, 1, W{10919}, {Bytes{7, 8, 9}},
       {[] {
         Bytes b;
         // The whole pattern is appended each time, since Repeat yields 7 8 9 7 8 9 where a zoom
         // would yield 7 7 8 8. The total is 3 * 10919 = 32757 elements.
         for (int r = 0; r < 10919; ++r) b.insert(b.end(), {7, 8, 9});
         return b;
       }()}},
      // Reverse
      {"Reverse", tes::fire_Reverse, 1, 1, W{0}, {Bytes{1, 2, 3}}, {{3, 2, 1}}},
      // RevSlice
      {"RevSliceFour", tes::fire_RevSlice, 1, 1, W{0, 4}, {iota(8)}, {{3, 2, 1, 0, 7, 6, 5, 4}}},
      {"RevSlicePartialBin", tes::fire_RevSlice, 1, 1, W{0, 4}, {iota(6, 1)}, {{4, 3, 2, 1, 0, 0}}},
      {"RevSliceZeroBin", tes::fire_RevSlice, 1, 1, W{0, 0}, {Bytes{1, 2}}, {{1, 2}}},
      // Scale
      {"ScaleShrink", tes::fire_Scale, 4, 4, W{25, 75, 1}, {Bytes{0, 100, 255}}, {{64, 114, 191}}},
      {"ScaleStretch", tes::fire_Scale, 4, 4, W{25, 75, 0}, {Bytes{10, 100, 200}}, {{0, 136, 255}}},
      {"ScaleStretchFlatBand", tes::fire_Scale, 4, 4, W{50, 50, 0}, {none, none, Bytes{0, 2}}, {{}, {}, {0, 72}}},
      // Shift
      {"ShiftIdentity", tes::fire_Shift, 4, 4, W{0, 50}, {iota(5, 1)}, {iota(5, 1)}},
      {"ShiftRotates", tes::fire_Shift, 4, 4, W{50, 50}, {iota(5, 1)}, {{3, 4, 5, 1, 2}}},
      {"ShiftRaises", tes::fire_Shift, 4, 4, W{0, 75}, {Bytes{1, 200}}, {{129, 255}}},
      {"ShiftLowers", tes::fire_Shift, 4, 4, W{0, 0}, {none, Bytes{1, 200}}, {{}, {0, 0}}},
      // Smooth
      {"SmoothTwo", tes::fire_Smooth, 4, 4, W{2}, {Bytes{0, 10, 20}}, {{5, 15, 20}}},
      {"SmoothThree", tes::fire_Smooth, 4, 4, W{3}, {Bytes{3, 6, 9, 12}}, {{6, 9, 10, 12}}},
      {"SmoothZeroBin", tes::fire_Smooth, 4, 4, W{0}, {Bytes{3, 6}}, {{3, 6}}},
      // Splitter
      {"SplitterTwoChannelsClumpTwo", tes::fire_Splitter, 1, 4, W{2, 2}, {iota(8, 1)},
       {{1, 2, 0, 0, 5, 6, 0, 0}, {0, 0, 3, 4, 0, 0, 7, 8}, {}, {}}},
      {"SplitterFourChannels", tes::fire_Splitter, 1, 4, W{4, 1}, {iota(5, 1)},
       {{1, 0, 0, 0, 5}, {0, 2, 0, 0, 0}, {0, 0, 3, 0, 0}, {0, 0, 0, 4, 0}}},
      {"SplitterUnconnected", tes::fire_Splitter, 1, 4, W{4, 1}, {none}, {{}, {}, {}, {}}},
      // Stretch
      {"StretchTwice", tes::fire_Stretch, 4, 4, W{2}, {Bytes{1, 2}}, {{1, 1, 2, 2}}},
      // Subtract
      {"SubtractFloorsAtZero", tes::fire_Subtract, 2, 1, {}, {Bytes{10, 5, 7}, Bytes{3, 9}}, {{7, 0, 7}}},
      // ToKey
      {"ToKeyNoDups", tes::fire_ToKey, 4, 4, toKey(0), {Bytes{128, 128, 128}}, {{65}}},
      {"ToKeyDupsOK", tes::fire_ToKey, 4, 4, toKey(1), {Bytes{128, 128, 128}}, {{65, 65, 65}}},
      {"ToKeyZeroNoop", tes::fire_ToKey, 4, 4, toKey(2), {Bytes{0, 0, 128, 128}}, {{0, 0, 65}}},
      {"ToKeyDisabled", tes::fire_ToKey, 4, 4, toKey(3), {Bytes{128, 128, 128}}, {{128, 128, 128}}},
      {"ToKeyAMajor", tes::fire_ToKey, 4, 4, W{0, 0, 1, 36, 48}, {none, Bytes{128}}, {{}, {66}}},
      {"ToKeyRowOutOfRange", tes::fire_ToKey, 4, 4, W{12, 3, 1, 36, 48}, {Bytes{128}}, {{65}}},
      {"ToKeyFlatRange", tes::fire_ToKey, 4, 4, W{0, 3, 1, 10, 10}, {Bytes{5}}, {{0}}},
      // Transpose
      {"TransposeUpTwelve", tes::fire_Transpose, 1, 1, W{0, 12}, {Bytes{0, 60, 250}}, {{12, 72, 255}}},
      {"TransposeDownOctave", tes::fire_Transpose, 1, 1, W{1, -1}, {Bytes{5, 60}}, {{0, 48}}},
  };
}

class KBFitToTranspose : public OperatorTable {};

TEST_P(KBFitToTranspose, Outputs) {
  check(GetParam());
}

// Rows are expanded into separate tests by name, so a failing operator case is reported on its own
// and names must not repeat.
INSTANTIATE_TEST_SUITE_P(Table, KBFitToTranspose, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The first four controls switch the four paths and the fifth is the master. At 0 the master
// leaves the switches as they are, so only paths 1 and 3 pass.
TEST_F(OperatorTest, SpigotPassesSwitchedOnPaths) {
  prepare(4, 4, {Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}, W{1, 0, 1, 0, 0});
  run(tes::fire_Spigot);
  EXPECT_EQ(out(0), Bytes{1});
  EXPECT_EQ(out(1), Bytes{});
  EXPECT_EQ(out(2), Bytes{3});
  EXPECT_EQ(out(3), Bytes{});
}

// Master 1 turns all four switches on before the paths are copied and writes them back to the
// record. The third path stays empty because nothing is connected to it, although its switch also
// reads 1.
TEST_F(OperatorTest, SpigotMasterSetsAndShowsSwitches) {
  prepare(4, 4, {Bytes{1}, Bytes{2}, none, Bytes{4}}, W{0, 0, 0, 0, 1});
  run(tes::fire_Spigot);
  EXPECT_EQ(out(0), Bytes{1});
  EXPECT_EQ(out(2), Bytes{});
  EXPECT_EQ(out(3), Bytes{4});
  for (int j = 0; j < 4; ++j) EXPECT_EQ(tes::module(kSlot).wvals[j], 1);

  // Master 2 does the reverse: switches that were on are cleared in the record and all outputs end
  // up empty.
  prepare(4, 4, {Bytes{1}, Bytes{2}, Bytes{3}, Bytes{4}}, W{1, 1, 1, 1, 2});
  run(tes::fire_Spigot);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(out(j), Bytes{});
    EXPECT_EQ(tes::module(kSlot).wvals[j], 0);
  }
}

// The banks are never reallocated by the engine, so they keep what was
// stored in them from one fire to the next.
TEST_F(OperatorTest, StorageAutoIncrementFillsBanksInTurn) {
  // The second control is the bank, counted from 1, and the third is auto-increment. Storing
  // starts at bank 2, which is output index 1.
  prepare(1, 4, {Bytes{0}}, W{0, 2, 1}, false);
  // In firing order these go to banks 2, 3, 4 and, after the wrap, 1. The different lengths make a
  // bulk in the wrong bank easy to tell.
  const std::array<Bytes, 4> data{Bytes{21}, Bytes{31, 32}, Bytes{41, 42, 43}, Bytes{11}};
  for (const Bytes& d : data) {
    refill(0, d);
    run(tes::fire_Storage);
    // The fire leaves the next bank number in the record; it must be reloaded or the next fire
    // would not start from it.
    reload_Values();
  }
  EXPECT_EQ(out(0), Bytes{11});
  EXPECT_EQ(out(1), Bytes{21});
  EXPECT_EQ(out(2), (Bytes{31, 32}));
  EXPECT_EQ(out(3), (Bytes{41, 42, 43}));
  // After four stores the bank has come full circle to 2.
  EXPECT_EQ(tes::module(kSlot).wvals[1], 2);
}

// Bank 0 means store nowhere, and auto-increment does not move it on to bank 1 even though it is
// switched on.
TEST_F(OperatorTest, StorageBankZeroStoresNothingAndStaticStays) {
  prepare(1, 4, {Bytes{5, 6}}, W{0, 0, 1}, false);
  run(tes::fire_Storage);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out(k), Bytes{});
  EXPECT_EQ(tes::module(kSlot).wvals[1], 0);

  // Now bank 3 is chosen with auto-increment off, so the data lands at output index 2 and the bank
  // number stays put.
  tes::module(kSlot).wvals[1] = 3;
  tes::module(kSlot).wvals[2] = 0;
  reload_Values();
  run(tes::fire_Storage);
  EXPECT_EQ(out(2), (Bytes{5, 6}));
  EXPECT_EQ(tes::module(kSlot).wvals[1], 3);
}

TEST_F(OperatorTest, StorageUnconnectedInputKeepsBank) {
  prepare(1, 4, {Bytes{5, 6}}, W{0, 1, 0}, false);
  run(tes::fire_Storage);
  // The link is cut before the new data is put in, so a fire that still read the old input would
  // be seen to store 9.
  tes::module(kSlot).ipP[0] = tes::kNoLink;
  refill(0, Bytes{9});
  run(tes::fire_Storage);
  EXPECT_EQ(out(0), (Bytes{5, 6}));
}

// The panel's value is 32 bits wide; only the record holds all of it.
void set_Panel(tes::FireLocals& f, std::int32_t bits, std::int16_t size) {
  // The record gets all 32 bits while f.w keeps the low 16. For 0x80000000 those are all 0, so an
  // operator that looked only at f.w would see no bit set.
  tes::module(f.slot).wvals[0] = bits;
  tes::module(f.slot).wvals[1] = size;
  f.w[0] = static_cast<std::int16_t>(bits);
  f.w[1] = size;
}

// -1 has all 32 bits set. Without an input, the length comes from the size control, here 100.
TEST_F(OperatorTest, ThrottleAllBitsFillsTheLength) {
  prepare(1, 1, {none});
  set_Panel(f, -1, 100);
  run(tes::fire_Throttle);
  EXPECT_EQ(out(0), Bytes(100, 255));
}

// A connected input sets the length and the size control of 2048 has no effect. 64 elements over
// 32 bits make two per bit, with the top bit first in time.
TEST_F(OperatorTest, ThrottleTopBitGovernsTheFirstSegment) {
  prepare(1, 1, {Bytes(64, 1)});
  set_Panel(f, static_cast<std::int32_t>(0x80000000u), 2048);
  run(tes::fire_Throttle);
  Bytes want(64, 0);
  want[0] = want[1] = 255;
  EXPECT_EQ(out(0), want);
}

// Three elements cannot be shared among 32 bits, so the output grows to one element per bit. Bit 0
// is the last, at index 31.
TEST_F(OperatorTest, ThrottleShortInputGivesThirtyTwo) {
  prepare(1, 1, {Bytes{1, 2, 3}});
  set_Panel(f, 0x00000001, 64);
  run(tes::fire_Throttle);
  Bytes want(32, 0);
  want[31] = 255;
  EXPECT_EQ(out(0), want);
}

TEST_F(OperatorTest, RepeatPastTheLargestBulkLeavesOutputEmpty) {
  // 400 * 99 = 39600 elements is more than a bulk can hold, whereas the second path would need
  // only 99.
  prepare(4, 4, {Bytes(400, 7), Bytes{1}}, W{99});
  run(tes::fire_Repeat);
  EXPECT_EQ(out(0), Bytes{});
  EXPECT_EQ(out(1), Bytes{}) << "later paths are not processed after a failure";
}

TEST_F(OperatorTest, ModulateHandEditedAmplitudeStaysBounded) {
  // The modulator is at its maximum throughout and the amplitude is far above the usual 100, so
  // the read position advances very slowly and the output would grow well past the limit.
  prepare(2, 1, {Bytes(32000, 9), Bytes(32000, 255)}, W{30000});
  run(tes::fire_Modulate);
  const Bytes got = out(0);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(tes::kMaxBulkElements));
  // The last element must be input data, which shows that the bulk is filled right up to the
  // limit.
  EXPECT_EQ(got.back(), 9);
}

}  // namespace
}  // namespace optest
