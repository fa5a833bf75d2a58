// Generator behaviours and the shared operations NoiseFill, ClumpBlanks and
// KeyIntone.
#include <gtest/gtest.h>

#include <set>

#include "engine/fire_state.h"
#include "engine/generators.h"
#include "engine_fixture.h"

using namespace tes;

namespace {

// Fires generators one at a time through FireModule, without a network scan, and compares their
// output bytes with worked-out values or a reference loop. The module under test mostly sits in
// slot 0, with a source in slot 1 where it needs an input. The fixture places the module, fills
// its values, fires it and hands back output 0; cases with links or several outputs do those steps
// themselves. The last cases call the shared fill operations straight on bulks, or read the
// statuses Entropy leaves behind.
constexpr int TypeBlankData = 2;
constexpr int TypeConstant = 5;
constexpr int TypeEntropy = 6;
constexpr int TypeMelody = 16;
constexpr int TypeNoise = 20;
constexpr int TypeOneRamp = 21;
constexpr int TypeRamp = 24;
constexpr int TypeSaw = 27;
constexpr int TypeSine = 28;
constexpr int TypeSquare = 32;
constexpr int TypeSyncopation = 33;

using Bytes = std::vector<std::uint8_t>;

class Generators : public enginetest::StoreTest {
 protected:
  // Fires a fresh generator in slot 0 with the given widget values and
  // returns its output 0.
  Bytes run(int type, std::initializer_list<std::int32_t> values, int inputs = 0, int outputs = 1) {
    ModuleRecord& m = place(0, type, inputs, outputs);
    int i = 0;
    for (std::int32_t v : values) m.wvals[i++] = v;
    // EXPECT, not ASSERT: a fatal gtest assertion needs a function returning void.
    EXPECT_EQ(FireModule(0), 0);
    return output(0, 0);
  }
};

TEST_F(Generators, BlankData) {
  EXPECT_TRUE(run(TypeBlankData, {0}).empty());
  EXPECT_EQ(run(TypeBlankData, {256}), Bytes(256, 0));
  EXPECT_EQ(run(TypeBlankData, {9000}).size(), 256u);  // never beyond its block
}

TEST_F(Generators, RampWrapsEveryLoop) {
  const Bytes one = run(TypeRamp, {0, 1});
  ASSERT_EQ(one.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(one[i], i);
  const Bytes fast = run(TypeRamp, {0, 32});
  ASSERT_EQ(fast.size(), 256u);
  // A step of 32 wraps after 256 / 32 = 8 elements: 0, 32, up to 224, then 256 - 256 = 0.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(fast[i], (i % 8) * 32) << i;
}

// The level as the generator walks it: up by the step, down by 256 past 255.
TEST_F(Generators, RampFollowsItsStepForEveryStep) {
  for (const int step : {0, 1, 3, 7, 127, 128, 255, 256, 257, 300, 1000, 32767, -1, -5, -200, -256, -32768}) {
    const Bytes ramp = run(TypeRamp, {0, step});
    ASSERT_EQ(ramp.size(), 256u) << step;
    long v = 0;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(ramp[i], static_cast<std::uint8_t>(v & 255)) << "step " << step << " element " << i;
      v += step;
      // One subtraction is enough even for large steps, since multiples of 256 do not show in the
      // low byte. Step 300 gives 300 - 256 = 44, then 344 - 256 = 88. A negative level is never
      // raised: -5 simply reads as 251.
      if (v > 255) v -= 256;
    }
  }
}

TEST_F(Generators, SawRisesAndFalls) {
  const Bytes saw = run(TypeSaw, {0, 1});
  ASSERT_EQ(saw.size(), 256u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(saw[i], 2 * i) << i;
  // The peak of 254 appears twice, at 127 and 128, and the fall ends at 0 on element 255.
  for (int i = 128; i < 256; ++i) EXPECT_EQ(saw[i], 254 - 2 * (i - 128)) << i;
}

TEST_F(Generators, Square) {
  // 128 loops leave two elements per cycle, one low and one high, so the 10 and 20 do not show.
  const Bytes fastest = run(TypeSquare, {0, 128, 10, 20});
  ASSERT_EQ(fastest.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(fastest[i], i % 2 ? 255 : 0) << i;

  // The high part runs from 25% to 75% of the cycle: 256 * 0.25 = 64 up to, but not including, 256
  // * 0.75 = 192.
  const Bytes duty = run(TypeSquare, {0, 1, 25, 75});
  ASSERT_EQ(duty.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(duty[i], i >= 64 && i < 192 ? 255 : 0) << i;
}

TEST_F(Generators, OneRamp) {
  // After the leading 0 come Level1 192, Duration1 128, Duration2 64 and Level2 32, so the slope
  // is (32 - 192) / 64 = -2.5 per element.
  const Bytes plain = run(TypeOneRamp, {0, 192, 128, 64, 32});
  ASSERT_EQ(plain.size(), 256u);
  EXPECT_EQ(plain[127], 192);
  EXPECT_EQ(plain[128], 192);
  EXPECT_EQ(plain[160], 112);  // 192 + 32 * (-160 / 64)
  EXPECT_EQ(plain[191], 34);   // trunc(192 - 63 * 2.5)
  EXPECT_EQ(plain[192], 32);
  EXPECT_EQ(plain[255], 32);

  // Duration1 + Duration2 beyond 255: the ramp stops at 254 and 255 is Level2.
  const Bytes cut = run(TypeOneRamp, {0, 0, 200, 200, 200});
  ASSERT_EQ(cut.size(), 256u);
  EXPECT_EQ(cut[199], 0);
  EXPECT_EQ(cut[254], 54);  // 0 + 54 * (200 / 200)
  EXPECT_EQ(cut[255], 200);

  // No ramp when Duration2 is 0.
  const Bytes step = run(TypeOneRamp, {0, 10, 3, 0, 99});
  EXPECT_EQ((Bytes{step.begin(), step.begin() + 4}), (Bytes{10, 10, 10, 99}));
}

TEST_F(Generators, SineLevels) {
  const Bytes sine = run(TypeSine, {0, 1});
  ASSERT_EQ(sine.size(), 256u);
  EXPECT_EQ(sine[0], 127);
  // A quarter of the 256-element cycle is the crest, 127 + 127; three quarters, at 192, is the
  // trough, 127 - 127.
  EXPECT_EQ(sine[64], 254);
  EXPECT_EQ(sine[192], 0);
  EXPECT_EQ(run(TypeSine, {0, 0}), sine);  // loops below 1 count as 1
}

TEST_F(Generators, ConstantTakesItsLengthFromTheInput) {
  place(1, TypeRamp, 0, 1);
  module(1).wvals[1] = 1;
  // The source has to be fired first, because the Constant copies the length of what is already in
  // its input.
  ASSERT_EQ(FireModule(1), 0);
  place(0, TypeConstant, 1, 1).wvals[0] = 77;
  link(1, 0, 0, 0);
  ASSERT_EQ(FireModule(0), 0);
  EXPECT_EQ(output(0, 0), Bytes(256, 77));

  module(0).ipP[0] = kNoLink;  // unconnected: an empty output
  ASSERT_EQ(FireModule(0), 0);
  EXPECT_TRUE(output(0, 0).empty());
}

TEST_F(Generators, NoiseAndMelodyRepeatForTheSameSeed) {
  const Bytes first = run(TypeNoise, {0, 5, 42});
  ASSERT_EQ(first.size(), 256u);
  // Moves the shared random state elsewhere, so an equal result must come from the seed in the
  // module's values.
  seed_Random(999);  // whatever came before
  EXPECT_EQ(run(TypeNoise, {0, 5, 42}), first);
  EXPECT_NE(run(TypeNoise, {0, 5, 43}), first);

  auto melody = [&](int seed) {
    // Placed by hand because run() returns only output 0 and a Melody has four.
    ModuleRecord& m = place(0, TypeMelody, 0, 4);
    m.wvals = {8, 4, seed, 2};
    EXPECT_EQ(FireModule(0), 0);
    std::vector<Bytes> outs;
    for (int k = 0; k < 4; ++k) outs.push_back(output(0, k));
    return outs;
  };
  const auto tune = melody(7);
  seed_Random(12345);
  EXPECT_EQ(melody(7), tune);
  EXPECT_NE(melody(8), tune);
}

TEST_F(Generators, MelodyNotesStayInRangeAndInKey) {
  for (int row : {0, 4, 8, 9}) {
    ModuleRecord& m = place(0, TypeMelody, 0, 4);
    m.wvals = {8, 12, 1234, row};
    ASSERT_EQ(FireModule(0), 0);
    const std::set<int> scale(keyTable[row].begin(), keyTable[row].end());
    for (int k = 0; k < 4; ++k) {
      const Bytes notes = output(0, k);
      ASSERT_EQ(notes.size(), 256u);
      int rests = 0;
      for (std::uint8_t n : notes) {
        // 0 is a rest, not a note, and must be skipped before the range check that starts at 24.
        if (n == 0) {
          ++rests;
          continue;
        }
        EXPECT_GE(n, 24);
        EXPECT_LE(n, 96);
        EXPECT_TRUE(scale.count(n % 12)) << "row " << row << " note " << int(n);
      }
      EXPECT_GT(rests, 0);
      // Without this bound an output of nothing but rests would pass, as the loop checks notes
      // only.
      EXPECT_LT(rests, 256);
    }
  }
}

TEST_F(Generators, SyncopationBlanksOnlyInsideTheInput) {
  place(1, TypeConstant, 1, 1);
  // The Constant is never fired; it merely holds a block of 256 fives for the Syncopation to read.
  set_Output(1, 0, Bytes(256, 5));
  ModuleRecord& m = place(0, TypeSyncopation, 1, 1);
  link(1, 0, 0, 0);
  m.wvals[0] = 0;  // every bit off: all 32 positions blank
  m.wvals[1] = 250;
  ASSERT_EQ(FireModule(0), 0);
  Bytes expected(256, 5);
  // The 32 positions from 250 would reach 281, but the output ends at 255, so six elements are
  // blanked.
  for (int i = 250; i < 256; ++i) expected[i] = 0;
  EXPECT_EQ(output(0, 0), expected);

  // Bit 31 governs the first position, bit 0 the last.
  m.wvals[0] = static_cast<std::int32_t>(0x7FFFFFFEu);
  m.wvals[1] = 10;
  ASSERT_EQ(FireModule(0), 0);
  const Bytes masked = output(0, 0);
  // Position p lands on element 10 + p and is governed by bit 31 - p. Elements 10 and 41 meet the
  // two clear bits, 31 and 0; elements 11 and 40 meet set ones.
  EXPECT_EQ(masked[10], 0);
  EXPECT_EQ(masked[11], 5);
  EXPECT_EQ(masked[40], 5);
  EXPECT_EQ(masked[41], 0);

  module(0).ipP[0] = kNoLink;
  ASSERT_EQ(FireModule(0), 0);
  EXPECT_TRUE(output(0, 0).empty());
}

TEST_F(Generators, NoiseFillShape) {
  place(0, TypeNoise, 0, 1);
  const int b = module(0).bp[0];
  NoiseFill(b, 4.0f, 3);
  const Bytes noise = enginetest::bulk_Elements(b);
  ASSERT_EQ(noise.size(), 256u);
  // Every fourth element is a table point; the ones between lie on the line.
  for (int t = 0; t < 64; ++t) {
    // With a spacing of 4, the 256 elements take 64 table points. An entry of 0.5 gives 128.
    EXPECT_EQ(noise[4 * t], static_cast<std::uint8_t>(static_cast<int>(randTable[t] * 256.0))) << t;
  }
  // Spacings of 0 or less do not hang.
  NoiseFill(b, 0.0f, 3);
  NoiseFill(b, -5.0f, 3);
  EXPECT_EQ(bulkSize[b], 256);
}

TEST_F(Generators, ClumpBlanksAndKeyIntone) {
  place(0, TypeNoise, 0, 2);
  const int in = module(0).bp[0], out = module(0).bp[1];
  set_Output(0, 0, Bytes(10, 7));
  // Filled with ones so that elements the call leaves alone can be told from blanked ones.
  set_Output(0, 1, Bytes(12, 1));
  ClumpBlanks(out, in, 10, 3, 0);
  // Three copied, three blanked, three copied, then a blank run cut short by the count of 10. The
  // last two elements keep their ones.
  EXPECT_EQ(enginetest::bulk_Elements(out), (Bytes{7, 7, 7, 0, 0, 0, 7, 7, 7, 0, 1, 1}));

  set_Output(0, 1, Bytes(12, 1));
  ClumpBlanks(out, in, 12, 0, 0);  // a clump bound below 1 counts as 1
  // The count of 12 exceeds the ten input elements: element 10 would be a copy, but there is
  // nothing to copy and it becomes 0.
  EXPECT_EQ(enginetest::bulk_Elements(out), (Bytes{7, 0, 7, 0, 7, 0, 7, 0, 7, 0, 0, 0}));

  set_Output(0, 1, Bytes{0, 1, 13, 26, 61, 255});
  KeyIntone(out, 6, 0);
  // Notes outside the scale drop to the next lower one in it: 13 to 12, 61 to 60, 255 to 254. 26
  // is 2 above a multiple of 12, which row 0 contains, so it stays.
  EXPECT_EQ(enginetest::bulk_Elements(out), (Bytes{0, 0, 12, 26, 60, 254}));
  set_Output(0, 1, Bytes{1, 6, 35});
  KeyIntone(out, 6, 42);  // a row outside 0..9 is row 0; only existing elements change
  EXPECT_EQ(enginetest::bulk_Elements(out), (Bytes{0, 5, 35}));
}

// Entropy with a tweak: which modules it makes pending.
TEST_F(Generators, EntropyTweaksTheChosenGroup) {
  struct Case {
    int tweak;
    std::vector<int> tweaked;
  };
  // Slots hold: 0 Noise (source), 1 Add (type 36), 2 Invert (operator),
  // 3 DrawIt (74), 4 ToMidi>> (sink), 5 Tempo (never), 6 immune Ramp.
  const int types[] = {TypeNoise, 36, 50, 74, 84, 34, TypeRamp};
  const Case cases[] = {
      {0, {}}, {1, {}}, {2, {0, 1}}, {3, {3, 4}}, {4, {2, 3}}, {5, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Placed anew for each case as fired, so a pending status can only come from this case's
    // Entropy.
    for (int s = 0; s < 7; ++s) place(s, types[s], 0, 0, StatusFired);
    // Even tweak 5, the widest group, must pass over an immune module.
    module(6).immune = 1;
    ModuleRecord& e = place(10, TypeEntropy, 0, 1);
    e.wvals = {0, c.tweak, 5, 1};
    // Fired alone, since a full scan would run the modules made pending and clear the status read
    // below.
    ASSERT_EQ(FireModule(10), 0);
    std::vector<int> pending;
    for (int s = 0; s < 7; ++s) {
      if (module(s).status == StatusPending) pending.push_back(s);
    }
    EXPECT_EQ(pending, c.tweaked) << "tweak " << c.tweak;
    EXPECT_EQ(out_Size(10, 0), 256);
    EXPECT_GE(module(10).wvals[2], 0);  // a fresh seed
    EXPECT_LE(module(10).wvals[2], 1000);
  }
}

TEST_F(Generators, DisabledEntropyKeepsItsSeed) {
  ModuleRecord& e = place(0, TypeEntropy, 0, 1);
  // The final 0 disables it. Tweak 5 would otherwise make the Noise pending, yet the output is
  // still filled.
  e.wvals = {0, 5, 77, 0};
  place(1, TypeNoise, 0, 0, StatusFired);
  ASSERT_EQ(FireModule(0), 0);
  EXPECT_EQ(module(0).wvals[2], 77);
  EXPECT_EQ(module(1).status, StatusFired);
  EXPECT_EQ(out_Size(0, 0), 256);
}

}  // namespace
