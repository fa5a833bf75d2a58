// The generator, frand, the seed forms and the tables.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/random.h"
#include "engine/tables.h"

using namespace tes;

TEST(Random, FirstDrawsAfterAModuleSeed) {
  // Seed control 1: (1 * 10000 + 1234) mod 65536 = 11234.
  EXPECT_EQ(module_Seed(1), 11234);
  seed_FromModule(1);
  // 11234 * 22695477 + 1 = 254960988619 = 59 * 2^32 + 1557918155, and
  // 1557918155 = 0x5CDBF1CB: bits 16..30 are 0x5CDB = 23771.
  EXPECT_EQ(next_Random(), 23771);
  EXPECT_EQ(random_State(), 0x5CDBF1CBu);
  // 0x5CDBF1CB * 22695477 + 1 mod 2^32 = 0x0992E908: 0x0992 = 2450.
  EXPECT_EQ(next_Random(), 2450);
}

TEST(Random, SeedZeroAndTheStateWrap) {
  seed_Random(0);
  EXPECT_EQ(next_Random(), 0);    // state 1
  EXPECT_EQ(next_Random(), 346);  // state 22695478 = 0x015A4E36
  // Bit 31 of the state never reaches the draw.
  set_RandomState(0x7FFFFFFFu);
  const int r = next_Random();
  EXPECT_GE(r, 0);
  EXPECT_LE(r, kRandomMax);
}

TEST(Random, FrandStepsInSinglePrecision) {
  seed_FromModule(1);  // first draw 23771
  // q = 23771 / 32767.0 rounded to float; 1 + 19 * q rounded to float.
  const float q = static_cast<float>(23771 / 32767.0);
  const float expected = static_cast<float>(1.0 + 19.0 * static_cast<double>(q));
  EXPECT_EQ(frand(1.0f, 20.0f), expected);
  EXPECT_EQ(static_cast<int>(expected), 14);

  // Both bounds are reachable: a draw of 0 gives lo, 32767 gives hi.
  seed_Random(0);
  EXPECT_EQ(frand(3.0f, 9.0f), 3.0f);
}

TEST(Random, SeedForms) {
  EXPECT_EQ(module_Seed(0), 1234);
  EXPECT_EQ(module_Seed(9999), (9999 * 10000 + 1234) % 65536);
  EXPECT_EQ(module_Seed(-1), (65536 - 10000 + 1234) % 65536);  // a negative control wraps the same way
  EXPECT_EQ(time_Seed(0), 20466);
  EXPECT_EQ(time_Seed(65536 - 20466), 0);
  EXPECT_EQ(time_Seed(1000000000), (1000000000 + 20466) % 65536);
}

TEST(Tables, SineAndKeyTables) {
  build_Tables();
  EXPECT_EQ(sinTable[0], 0.0f);
  EXPECT_EQ(sinTable[64], static_cast<float>(std::sin(64 * static_cast<double>(6.28318f) / 256.0)));
  EXPECT_NEAR(sinTable[192], -1.0f, 1e-6);
  EXPECT_GT(sinTable[128], 0.0f);  // 6.28318 is a little short of 2 pi
  for (float r : randTable) {
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 1.0f);
  }
  EXPECT_EQ(keyTable[0][1], 0);
  EXPECT_EQ(keyTable[8][6], 8);
  EXPECT_EQ(keyTable[9][2], 3);
  EXPECT_EQ(keyTable[9][11], 11);
}
