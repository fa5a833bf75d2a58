// Output blocks are used again between fires, and the types whose kernels
// write every element they size are not zero-filled again. Each such type
// fires once on fresh blocks and once on blocks left full of other data:
// the outputs must come out the same. Other types must still see zeros.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/behaviour_dispatch.h"
#include "engine/fire_state.h"
#include "engine_fixture.h"

using namespace tes;

namespace {

constexpr int kSource = 0;
constexpr int kTarget = 1;

class BulkReuse : public enginetest::StoreTest {
 protected:
  // A source with four outputs of different lengths feeding every input.
  void wire(int type) {
    place(kSource, 94, 0, 4);
    place(kTarget, type, 4, 4);
    const int lengths[4] = {300, 120, 0, 77};
    for (int k = 0; k < 4; ++k) {
      std::vector<std::uint8_t> data(static_cast<std::size_t>(lengths[k]));
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + k * 11 + 5);
      set_Output(kSource, k, data);
      link(kSource, k, kTarget, k);
    }
    module(kTarget).wvals = {3, 40, 70, 20, 90, 1, 0, 0, 0, 0};
  }

  std::vector<std::vector<std::uint8_t>> fire_Target() {
    seed_Random(77);
    EXPECT_EQ(FireModule(kTarget), 0);
    std::vector<std::vector<std::uint8_t>> outs;
    for (int k = 0; k < 4; ++k) outs.push_back(output(kTarget, k));
    return outs;
  }

  void spoil_Outputs() {
    for (int k = 0; k < 4; ++k) {
      const int b = module(kTarget).bp[k];
      std::memset(bulkData[b], 0xAA, static_cast<std::size_t>(bulk_Capacity(b)));
    }
  }
};

TEST_F(BulkReuse, WholeWritersGiveTheSameOutputsOnUsedBlocks) {
  int checked = 0;
  for (int type = 0; type < kTypeCount; ++type) {
    if (!writes_WholeOutputs(type)) continue;
    wire(type);
    const auto fresh = fire_Target();
    spoil_Outputs();
    EXPECT_EQ(fire_Target(), fresh) << "type " << type;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(BulkReuse, OtherTypesStillGetZeroFilledOutputs) {
  wire(54);  // Juggle with varying sections leaves gaps that read as zero
  const auto fresh = fire_Target();
  spoil_Outputs();
  EXPECT_EQ(fire_Target(), fresh);
}

TEST_F(BulkReuse, BlocksOnlyGrowAndKeepTheirAddress) {
  place(kTarget, 50, 0, 1);
  const int b = module(kTarget).bp[0];
  ASSERT_EQ(NewBulk(b, 1000), 0);
  const std::uint8_t* block = bulkData[b];
  ASSERT_EQ(NewBulk(b, 10), 0);
  EXPECT_EQ(bulkData[b], block);
  EXPECT_EQ(bulk_Capacity(b), 10);  // the elements asked for, not the block
  EXPECT_EQ(bulkSize[b], 0);
  ASSERT_EQ(NewBulk(b, 900), 0);
  EXPECT_EQ(bulkData[b], block);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(bulkData[b][i], 0) << i;
  EXPECT_NE(NewBulk(b, kMaxBulkElements + 1), 0);  // too large: the block goes
  EXPECT_EQ(bulkData[b], nullptr);
  EXPECT_EQ(bulk_Capacity(b), 0);
}

}  // namespace
